// Rotation matrices, quaternions and rotation Jacobians of the two rotation parametrisations.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

namespace cn::pnp::detail {

// Row k holds dR/dr_k with R flattened row by row (R00, R01, R02, R10, ..., R22), as cv::Rodrigues
// lays out its Jacobian.
using RotationJacobian = cv::Matx<double, 3, 9>;

// The unit quaternion of a Rodrigues vector: through cv::Rodrigues, then the largest-of-four method.
glm::dquat rodriguesToQuat(const glm::dvec3& rotation);

// The rotation matrix of a parameter triple and, when jacobian is not null, its Jacobian. The Euler
// Jacobian is formed from the sines and cosines of the full angles.
glm::dmat3 rotationMatrix(const glm::dvec3& rotation, bool rodrigues, RotationJacobian* jacobian);

// Euler angles (a, b, c) go through GLM's half-angle quaternion, which rotates as Rz(c) Ry(b) Rx(a).
inline glm::dquat rotationQuat(const glm::dvec3& rotation, bool rodrigues)
{
    return rodrigues ? rodriguesToQuat(rotation) : glm::dquat(rotation);
}

} // namespace cn::pnp::detail
