// Axis-angle and rigid interpolation, computed in double precision from the rotation's quaternion:
// exact at small angles (where the trace form loses all digits) and near half a turn.
#include "wn/math/MatrixInterpolation.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

namespace wn::math {

void axisAngle(glm::mat4 const& m, glm::vec3& axis, float& angle)
{
    glm::dquat q = glm::normalize(glm::quat_cast(glm::dmat3(glm::mat3(m))));
    if (q.w < 0.0) {
        q = -q; // the same rotation, turned by at most half a turn
    }
    const glm::dvec3 v(q.x, q.y, q.z);
    const double s = glm::length(v);
    if (s == 0.0 || !std::isfinite(s)) {
        axis = glm::vec3(1.0f, 0.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    axis = glm::vec3(v / s);
    angle = static_cast<float>(2.0 * std::atan2(s, q.w));
}

glm::mat4 axisAngleMatrix(glm::vec3 const& axis, float angle)
{
    const double length = glm::length(glm::dvec3(axis));
    if (length == 0.0) {
        return glm::mat4(1.0f); // no axis: no turn
    }
    const glm::dvec3 n = glm::dvec3(axis) / length;
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    const double t = 1.0 - c;
    glm::mat4 r(1.0f);
    r[0] = glm::vec4(float(t * n.x * n.x + c), float(t * n.x * n.y + n.z * s), float(t * n.x * n.z - n.y * s), 0.0f);
    r[1] = glm::vec4(float(t * n.x * n.y - n.z * s), float(t * n.y * n.y + c), float(t * n.y * n.z + n.x * s), 0.0f);
    r[2] = glm::vec4(float(t * n.x * n.z + n.y * s), float(t * n.y * n.z - n.x * s), float(t * n.z * n.z + c), 0.0f);
    return r;
}

glm::mat4 interpolate(glm::mat4 const& m1, glm::mat4 const& m2, float delta)
{
    const glm::mat4 m1Rotation = glm::mat4(glm::mat3(m1));
    glm::vec3 axis;
    float angle = 0.0f;
    axisAngle(m2 * glm::transpose(m1Rotation), axis, angle);
    glm::mat4 out = axisAngleMatrix(axis, angle * delta) * m1Rotation;
    for (int i = 0; i < 3; ++i) {
        out[3][i] = m1[3][i] + delta * (m2[3][i] - m1[3][i]);
    }
    return out;
}

} // namespace wn::math
