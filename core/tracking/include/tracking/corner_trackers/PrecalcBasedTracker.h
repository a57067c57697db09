// The corner tracker of a run over an analysis file: detection hands out the features the file holds
// for a frame, and following looks corners up by key in the target frame, since the file's builder
// followed every feature through the clip under one id. Features of the other direction are used
// only at the run's two ends, where the other pass brought them from the far keyframe.
#pragma once

#include <vector>

#include "tracking/corner_trackers/CornerTrackerI.h"
#include "tracking/corner_trackers/PrefetchingPrecalcLoader.h"

namespace tracking::corners {

class PrecalcBasedTracker : public CornerTrackerI {
public:
    // The reader is not owned and must outlive the tracker. With targetIsKeyframe, frames `from` and
    // `to` are read at once (their failures leave the constructor) to find the features that both ends
    // share.
    PrecalcBasedTracker(wn::precalc::Loader& reader, tracking::detail::FrameRange range, bool targetIsKeyframe,
                        bool targetIsRigidKeyframe);

    // Followed features of the frame not handed out by this tracker before, within the region and
    // mask and not among `existing`. tracking::ExecutionException when the frame cannot be read.
    CornersAndProperties detect(frame_t frame, std::optional<Corners> const& existing, std::optional<Roi> const& roi,
                                std::optional<Mask> const& mask) override;
    // The builder followed every feature with the default window over whole frames; the file does not
    // say whether on the GPU, whose window is smaller, so the larger one answers.
    int flowWindowSide(Roi const& region) const override;
    // The given corners as frame `to` holds them, in increasing key order; corners it lacks are dropped.
    // tracking::ExecutionException when frame `to` cannot be read.
    CornersAndProperties track(frame_t from, frame_t to, Corners const& corners,
                               std::optional<PointList> const& predicted) override;

private:
    tracking::detail::FrameRange range;
    detail::PrefetchingPrecalcLoader loader;
    std::vector<int> idsAtBothEnds;
    std::vector<int> oppositeIds;
    bool targetIsRigidKeyframe;
    std::vector<int> handedOutIds; // sorted
};

} // namespace tracking::corners
