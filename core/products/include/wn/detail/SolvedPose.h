// The model matrix of a pose the face solver returns, shared by the face fitter and the face tracker.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace wn::detail {

// The rotation of the quaternion of the half Euler angles (Rz·Ry·Rx) with the translation as fourth
// column.
glm::mat4 poseToModelMat(glm::vec3 const& angles, glm::vec3 const& translation);

} // namespace wn::detail
