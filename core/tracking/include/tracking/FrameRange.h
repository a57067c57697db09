// Frame numbers and the frame range of a tracking run.
#pragma once

#include <cstdint>

namespace tracking {

using frame_t = std::int32_t;

namespace detail {

// The first frame of a run and its end frame, which is not tracked (the next keyframe or one past
// the clip). A run goes backwards when `to` is below `from`.
struct FrameRange {
    frame_t from = 0;
    frame_t to = 0;

    bool operator==(FrameRange const&) const = default;
};

} // namespace detail
} // namespace tracking
