// Quaternion-based Euler extraction and the frame-to-frame unwrapping of Euler triples.
#include "wn/math/EulerAngles.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wn::math {

namespace {

// Single-precision constants of the unwrapping.
constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
constexpr float HALF_PI = PI / 2.0f;
constexpr float THREE_HALF_PI = 3.0f * PI / 2.0f;
constexpr float GIMBAL_TOLERANCE = 1e-6f;

float sign(float v)
{
    return float((0.0f < v) - (v < 0.0f));
}

// Moves v by whole turns to within π of the reference r.
float towards(float v, float r)
{
    const float d = std::abs(v - r);
    return v - sign(v - r) * std::abs(d - std::fmod(d + PI, TWO_PI) + PI);
}

glm::vec3 towards(glm::vec3 const& v, glm::vec3 const& r)
{
    return {towards(v.x, r.x), towards(v.y, r.y), towards(v.z, r.z)};
}

float distance(glm::vec3 const& v, glm::vec3 const& r)
{
    return std::abs(v.x - r.x) + std::abs(v.y - r.y) + std::abs(v.z - r.z);
}

} // namespace

template <class T>
std::pair<glm::vec<3, T>, glm::vec<3, T>> toEulerAnglesAndTranslation(glm::mat<4, 4, T> const& m)
{
    const glm::qua<T> q = glm::quat_cast(glm::mat<3, 3, T>(m));
    // GLM's pitch() switches to its fallback within an epsilon of zero; only exact zeros do here.
    const T xNum = T(2) * (q.y * q.z + q.w * q.x);
    const T xDen = q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z;
    const T x = (xNum == T(0) && xDen == T(0)) ? T(2) * std::atan2(q.x, q.w) : std::atan2(xNum, xDen);
    const T y = std::asin(std::clamp(T(-2) * (q.x * q.z - q.w * q.y), T(-1), T(1)));
    const T z = std::atan2(T(2) * (q.x * q.y + q.w * q.z), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
    return {glm::vec<3, T>(x, y, z), glm::vec<3, T>(m[3])};
}

template std::pair<glm::vec3, glm::vec3> toEulerAnglesAndTranslation<float>(glm::mat4 const&);
template std::pair<glm::dvec3, glm::dvec3> toEulerAnglesAndTranslation<double>(glm::dmat4 const&);

glm::vec3 unbreakRotation(glm::vec3 const& previous, glm::vec3 const& current)
{
    float pitch = std::fmod(current.y, TWO_PI);
    if (pitch < 0.0f) {
        pitch += TWO_PI;
    }
    glm::vec3 direct = current;
    if (std::abs(pitch - HALF_PI) < GIMBAL_TOLERANCE) {
        direct.x = previous.x;
        direct.z = current.z + current.x - previous.x;
    } else if (std::abs(pitch - THREE_HALF_PI) < GIMBAL_TOLERANCE) {
        direct.x = previous.x;
        direct.z = current.z - current.x + previous.x;
    }
    const glm::vec3 alternative(direct.x + PI, PI - direct.y, direct.z + PI);

    const glm::vec3 a = towards(direct, previous);
    const glm::vec3 b = towards(alternative, previous);
    // A tie or a NaN distance keeps the direct solution.
    return distance(b, previous) < distance(a, previous) ? b : a;
}

} // namespace wn::math
