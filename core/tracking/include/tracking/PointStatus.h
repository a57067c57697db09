// How a feature came into a frame or how the frame's pose solution judged it, and the class of a
// track by the frame it started at.
#pragma once

#include <cstdint>

namespace tracking {

enum class PointStatus : std::uint8_t {
    NEW = 0, // detected at this frame
    INLIER = 1, // inlier of the frame's pose solution
    OUTLIER = 2, // outlier of the frame's pose solution
    TRACKED = 3, // moved into this frame by the corner tracker
};

// Where a track's first frame lies in the run's range.
enum class FrameType : std::uint8_t {
    FROM = 0, // the range's `from` frame
    TO = 1, // the range's `to` frame
    MID = 2, // neither
};

} // namespace tracking
