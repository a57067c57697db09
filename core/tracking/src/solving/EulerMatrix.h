// Rigid matrices from Euler angles, with GLM's quaternion convention (Rz · Ry · Rx).
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace tracking::solving::detail {

inline glm::mat4 rigidMatrix(glm::vec3 const& angles, glm::vec3 const& translation)
{
    glm::mat4 m = glm::mat4_cast(glm::quat(angles));
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

} // namespace tracking::solving::detail
