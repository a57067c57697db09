// World and host axes.
#include "math/Axes.h"

namespace utils {
namespace {
// Pi rounded to float; both rotation directions use this one value.
constexpr float pi = 3.1415927f;
}

math::Vec3F toAEPosition(const math::Vec3F& v)
{
    // Negating y and z twice restores v, which is why toWorldPosition just calls this.
    return {v.x(), -v.y(), -v.z()};
}

math::Vec3F toWorldPosition(const math::Vec3F& v)
{
    return toAEPosition(v);
}

math::Vec3F toAERotations(const math::Vec3F& v)
{
    // Converts radians to degrees, with y and z negated as for positions.
    return {v.x() * 180.0f / pi, v.y() * -180.0f / pi, -180.0f * v.z() / pi};
}

math::Vec3F toWorldRotations(const math::Vec3F& v)
{
    return {v.x() * pi / 180.0f, v.y() * -pi / 180.0f, -pi * v.z() / 180.0f};
}

} // namespace utils
