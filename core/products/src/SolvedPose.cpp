// Solved poses as model matrices.
#include "wn/detail/SolvedPose.h"

#include <cmath>

namespace wn::detail {

// The half angles are taken in double and combined into the quaternion (w, x, y, z); each m[i] is
// column i under GLM's column-major layout. For example, all angles at zero give w = 1 and x = y =
// z = 0, an identity rotation.
glm::mat4 poseToModelMat(glm::vec3 const& angles, glm::vec3 const& translation)
{
    const double ca = std::cos(angles.x / 2.0), sa = std::sin(angles.x / 2.0);
    const double cb = std::cos(angles.y / 2.0), sb = std::sin(angles.y / 2.0);
    const double cc = std::cos(angles.z / 2.0), sc = std::sin(angles.z / 2.0);
    const double w = ca * cb * cc + sa * sb * sc;
    const double x = sa * cb * cc - ca * sb * sc;
    const double y = ca * sb * cc + sa * cb * sc;
    const double z = ca * cb * sc - sa * sb * cc;
    // All four columns are overwritten below, so the identity start only fixes the type.
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(float(1 - 2 * (y * y + z * z)), float(2 * (x * y + w * z)), float(2 * (x * z - w * y)), 0.0f);
    m[1] = glm::vec4(float(2 * (x * y - w * z)), float(1 - 2 * (x * x + z * z)), float(2 * (y * z + w * x)), 0.0f);
    m[2] = glm::vec4(float(2 * (x * z + w * y)), float(2 * (y * z - w * x)), float(1 - 2 * (x * x + y * y)), 0.0f);
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

} // namespace wn::detail
