// The 2-D masks of a tracked clip, supplied by the caller.
#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <optional>

namespace wn {

// Non-zero pixels are the usable area, or the zero pixels when `inverted` is set.
struct LoadedMask {
    cv::Mat_<std::uint8_t> mask;
    bool inverted = false;
};

class Mask2DInputI {
public:
    virtual ~Mask2DInputI() = default;
    // Empty when the frame has no mask.
    virtual std::optional<LoadedMask> load2DMaskAt(int frame) const = 0;
};

} // namespace wn
