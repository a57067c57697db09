// Pose and matrix maths of the plug-in, computed by the core library in single precision: Euler
// angles and translation of a model matrix and back, continuous angles from frame to frame, the
// tracker's pixel projection, inverse and product, a geometry's box, and the host's axes.
#pragma once

#include "corvane/wn/Geo.h"
#include "math/Mat4F.h"
#include "math/Vec.h"

#include <cstdint>
#include <functional>
#include <string>

namespace math {

// Euler angles x, y, z (radians, or degrees in the host's axes) and a translation.
struct RotationAndTranslation {
    Vec3F rot;
    Vec3F tr;

    friend bool operator==(const RotationAndTranslation&, const RotationAndTranslation&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// The smallest and largest coordinate on each axis.
struct BBox {
    Vec3F min;
    Vec3F max;

    friend bool operator==(const BBox&, const BBox&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// The angles and translation of T(tr) · Rx(x) · Ry(y) · Rz(z); y lies in [-π/2, π/2]. Scale in the
// matrix is not removed.
RotationAndTranslation toEulerAndTranslation(const Mat4F& m);
// T(tr) · Rx(rot.x) · Ry(rot.y) · Rz(rot.z).
Mat4F fromRotationAndTranslation(const Vec3F& rot, const Vec3F& tr);

// `current` re-expressed as the equivalent angles nearest to `previous`: no jumps by whole turns, no
// flips to the twin decomposition (ties keep the direct one).
Vec3F unbreakRotations(const Vec3F& previous, const Vec3F& current);

// The box of all points of all meshes; a geometry without points gives min = the largest float and
// max = its negative. A core failure raises its exception.
BBox calculateBBox(const corvane::wn::Geo& geo);

// Viewport × perspective to pixels of a width × height image: the relative focal length is the focal
// length divided by the width, the vertical scale multiplies the vertical focal length.
Mat4F projectMat(float relativeFocalLength, float width, float height, float verticalScale, float near = 0.1f,
                 float far = 10000.0f);

// By cofactors over the determinant; a singular matrix gives non-finite elements.
Mat4F inverse(const Mat4F& m);
// m × other.
Mat4F times(const Mat4F& m, const Mat4F& other);

// Rotations to the host's degrees and positions to its axes (y down, z into the screen).
RotationAndTranslation toAESpace(const RotationAndTranslation& pose);

} // namespace math

template <>
struct std::hash<math::RotationAndTranslation> : utils::HashCodeHasher {};
template <>
struct std::hash<math::BBox> : utils::HashCodeHasher {};
