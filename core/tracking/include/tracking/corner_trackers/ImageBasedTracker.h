// The corner tracker that works on the clip's frames: detection by the corner machinery inside a
// region, thinned around the corners already held, and forward-backward optical flow between frames.
#pragma once

#include <cstddef>

#include "corners/Features.h"
#include "tracking/ImageProviderI.h"
#include "tracking/corner_trackers/CachingImageLoader.h"
#include "tracking/corner_trackers/CornerTrackerI.h"

namespace tracking::corners {

class ImageBasedTracker : public CornerTrackerI {
public:
    // A detection inside a region is thinned to keep at least MIN_CORNERS of the crowded ones,
    static constexpr std::size_t MIN_CORNERS = 666;
    // and acts above MAX_CORNERS, the number of corners wanted in a region.
    static constexpr std::size_t MAX_CORNERS = 1333;

    // Over the frames of `provider` (not owned) for one run over `range`; frameSize is the size of the
    // run's image box, which every frame must have. Starts preparing the range's from frame, and its
    // to frame when preloadTo.
    ImageBasedTracker(ImageProviderI& provider, tracking::detail::FrameRange range, cv::Size frameSize, bool preloadTo);

    // Without a region: every corner of the frame the mask keeps. With one: corners inside it (clipped
    // to the frame), thinned with the existing corners taking precedence.
    CornersAndProperties detect(frame_t frame, std::optional<Corners> const& existing, std::optional<Roi> const& roi,
                                std::optional<Mask> const& mask) override;
    // The corners that survive forward-backward flow, with their quality measured at `to`.
    CornersAndProperties track(frame_t from, frame_t to, Corners const& corners,
                               std::optional<PointList> const& predicted) override;

    ::corners::Features const& features() const { return cornerFeatures; }

private:
    // Starts preparing the frame after `to` in the direction of a one-frame step.
    void preloadNextStep(frame_t from, frame_t to);

    detail::CachingImageLoader loader;
    ::corners::Features cornerFeatures;
    ::corners::FlowPyramidCache flowPyramids;
    tracking::detail::FrameRange range;
};

} // namespace tracking::corners
