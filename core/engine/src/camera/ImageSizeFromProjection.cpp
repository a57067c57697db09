// Frame sizes recovered from pixel projections, whose principal point sits in the frame's centre.
#include "wn/detail/ImageSizeFromProjection.h"

#include <cmath>

namespace wn::detail {

namespace {
// floor(2·|v|), or 0 when that is not a 64-bit size.
std::uint64_t twiceAbsTruncated(float v)
{
    const double twice = 2.0 * std::fabs(static_cast<double>(v));
    if (!(twice < 18446744073709551616.0)) {
        return 0;
    }
    return static_cast<std::uint64_t>(twice);
}
} // namespace

std::pair<std::uint64_t, std::uint64_t> imageSizeFromProjectionMat(glm::mat4 const& projection)
{
    const std::uint64_t width = twiceAbsTruncated(projection[2][0]);
    const std::uint64_t height = twiceAbsTruncated(projection[2][1]);
    if (width == 0 || height == 0) {
        return {1920, 1080};
    }
    return {width, height};
}

} // namespace wn::detail
