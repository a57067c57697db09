// The 2-D mask decorator of corner trackers.
#include "tracking/corner_trackers/Mask2dFilter.h"

#include <utility>

#include "tracking/features/FeatureCheckers.h"
#include "tracking/features/Filters.h"

namespace tracking::corners {

// Wraps another corner tracker and drops the corners it returns that fall outside a per-frame
// mask: detect filters at the detected frame, track at the target frame, and flowWindowSide passes
// straight through. The last mask loaded is held together with its frame and inversion flag, so
// repeated calls for one frame load it only once.
Mask2dFilter::Mask2dFilter(Mask2DInputI& maskInput, std::shared_ptr<CornerTrackerI> tracker)
    : maskInput(&maskInput), tracker(std::move(tracker))
{}

CornersAndProperties Mask2dFilter::detect(frame_t frame, std::optional<Corners> const& existing,
                                          std::optional<Roi> const& roi, std::optional<Mask> const& mask)
{
    return filter(frame, tracker->detect(frame, existing, roi, mask));
}

int Mask2dFilter::flowWindowSide(Roi const& region) const
{
    return tracker->flowWindowSide(region);
}

CornersAndProperties Mask2dFilter::track(frame_t from, frame_t to, Corners const& corners,
                                         std::optional<PointList> const& predicted)
{
    return filter(to, tracker->track(from, to, corners, predicted));
}

CornersAndProperties Mask2dFilter::filter(frame_t frame, CornersAndProperties&& corners)
{
    if (!maskFrame || *maskFrame != frame) {
        // Loaded aside, so that a frame without mask leaves the held one as it was.
        cv::Mat_<float> loaded;
        bool loadedInverted = false;
        // When the input has no mask for the frame, the corners pass unfiltered and maskFrame
        // still names the older frame, so the next call for this frame tries the load again.
        if (!maskInput->loadMaskAt(frame, loaded, loadedInverted))
            return std::move(corners);
        mask = std::move(loaded);
        inverted = loadedInverted;
        maskFrame = frame;
    }
    // One flag per corner, in corner order, and indexing the corners with it selects the flagged
    // ones.
    const std::vector<bool> keep =
        features::buildFilterMaskStrict(corners.points, corners.size(), features::MaskFeatureChecker{mask, inverted});
    return corners[keep];
}

} // namespace tracking::corners
