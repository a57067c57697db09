// The answers of exports in words, so that a table can say what a failing call returns.
#pragma once

#include "Host.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace capi_test {

inline bool sameMat(wn_mat4x4 const& a, wn_mat4x4 const& b)
{
    return fromC(a) == fromC(b);
}

inline std::string answer(void const* pointer)
{
    return pointer == nullptr ? "null" : "a handle";
}
inline std::string answer(wn_mat4x4 const& m)
{
    return sameMat(m, identityMat()) ? "identity" : "a matrix";
}
inline std::string answer(float value)
{
    return std::isnan(value) ? "NaN" : std::to_string(value);
}
inline std::string answer(std::size_t value)
{
    return value == std::numeric_limits<std::size_t>::max() ? "largest" : std::to_string(value);
}
inline std::string answer(wn_bool value)
{
    return std::to_string(value);
}
inline std::string answer(wn_SolidWatchFocalLengthMode mode)
{
    return "mode " + std::to_string(static_cast<int>(mode));
}
inline std::string answer(wn_Pin const& pin)
{
    const bool neutral = pin.imgPos.x == 0 && pin.imgPos.y == 0 && pin.surfacePoint.barycentric.x == 0 &&
        pin.surfacePoint.barycentric.y == 0 && pin.surfacePoint.barycentric.z == 0 &&
        pin.surfacePoint.pointIds[0] == 0 && pin.surfacePoint.pointIds[1] == 0 && pin.surfacePoint.pointIds[2] == 0 &&
        pin.enabled == 1;
    return neutral ? "default pin" : "a pin";
}

} // namespace capi_test
