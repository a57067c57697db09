// A corner tracker: finds new corners in a frame and follows given corners to another frame.
#pragma once

#include <optional>

#include "tracking/FrameRange.h"
#include "tracking/corner_trackers/Corners.h"

namespace tracking::corners {

class CornerTrackerI {
public:
    virtual ~CornerTrackerI() = default;

    // New corners of the frame with fresh ids, never one of `existing` (which a region keeps them
    // away from). Empty when nothing was found or the frame could not be loaded.
    virtual CornersAndProperties detect(frame_t frame, std::optional<Corners> const& existing,
                                        std::optional<Roi> const& roi, std::optional<Mask> const& mask) = 0;

    // The side in pixels of the full-resolution window with which corners detected in `region` are
    // followed; 0 when following looks at no window of pixels.
    virtual int flowWindowSide(Roi const& region) const = 0;

    // The corners that could be followed from `from` to `to`, at their positions in `to`, with their
    // ids, sorted by id. `predicted` holds one expected position in `to` per corner. Empty when none
    // could be followed or a frame could not be loaded.
    virtual CornersAndProperties track(frame_t from, frame_t to, Corners const& corners,
                                       std::optional<PointList> const& predicted) = 0;
};

} // namespace tracking::corners
