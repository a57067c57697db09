// The axis conventions between the core library's world space and the host's 3-D layer space: a half
// turn about x (y and z change sign); world angles in radians, host angles in degrees.
#pragma once

#include "math/Vec.h"

namespace utils {

// (x, -y, -z); each is its own inverse.
math::Vec3F toAEPosition(const math::Vec3F& v);
math::Vec3F toWorldPosition(const math::Vec3F& v);

// Euler angles: world radians to host degrees, (x, -y, -z) on the way; single precision, multiplied
// first and divided second, with pi = 3.1415927f.
math::Vec3F toAERotations(const math::Vec3F& v);
math::Vec3F toWorldRotations(const math::Vec3F& v);

} // namespace utils
