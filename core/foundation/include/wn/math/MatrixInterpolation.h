// Axis and angle of a rotation matrix and the rigid matrix interpolation built on them. GLM 0.9.9.8's
// own axis-angle extraction answers 45° for nearly every rotation, and its matrix interpolation with
// it; these keep that interpolation's contract with the exact angle.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace wn::math {

// The rotation of the upper-left 3×3 block of m as a unit axis and an angle in [0, π] (radians). A
// rotation by no angle gives the axis (1, 0, 0) and angle 0.
void axisAngle(glm::mat4 const& m, glm::vec3& axis, float& angle);

// The rotation by `angle` about the unit `axis` as a 4×4 matrix with zero translation.
glm::mat4 axisAngleMatrix(glm::vec3 const& axis, float angle);

// m1's rotation turned by `delta` times the rotation from m1 to m2 (the relative rotation
// m2 · rot(m1)ᵀ, applied on the left, about its own axis), and the translation m1 + delta · (m2 − m1).
// delta 0 gives m1's rotation, 1 m2's; values outside [0, 1] extrapolate.
glm::mat4 interpolate(glm::mat4 const& m1, glm::mat4 const& m2, float delta);

} // namespace wn::math
