// Synthetic camera scenes with known poses for the rigid pose solver tests.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "cn/pnp/PointPair.h"
#include "cn/scene/Mvp.h"
#include "wn/math/Projection.h"

namespace pnptest {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

// A pixel projection of a kWidth x kHeight frame with the given focal length in pixels.
inline glm::mat4 projection(float focalPixels, float aspect = 1.0f)
{
    return wn::math::projMat(focalPixels / kWidth, kWidth, kHeight, aspect, 0.1f, 1000.0f);
}

// A camera away from the world origin, looking at it.
inline glm::mat4 someView()
{
    return glm::lookAt(glm::vec3(1.0f, 0.5f, 3.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

inline glm::mat4 rigid(const glm::vec3& axis, float angle, const glm::vec3& translation)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), translation), angle, glm::normalize(axis));
}

inline cn::scene::Mvp mvpOf(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projectionMatrix)
{
    return {model, view, glm::inverse(view), projectionMatrix};
}

inline glm::vec2 project(const cn::scene::Mvp& mvp, const glm::vec3& point)
{
    const glm::vec4 h = mvp.projection * mvp.view * mvp.model * glm::vec4(point, 1.0f);
    return glm::vec2(h) / h.w;
}

inline glm::vec3 cameraPoint(const cn::scene::Mvp& mvp, const glm::vec3& point)
{
    return glm::vec3(mvp.view * mvp.model * glm::vec4(point, 1.0f));
}

// Model points uniformly in a centred cube of half-size `half`.
inline std::vector<glm::vec3> cloud(int count, float half, std::mt19937& rng)
{
    std::uniform_real_distribution<float> coordinate(-half, half);
    std::vector<glm::vec3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    return points;
}

// Pairs of the points and their projections under mvp, with Gaussian pixel noise.
inline std::vector<cn::pnp::PointPair> pairsOf(const cn::scene::Mvp& mvp, const std::vector<glm::vec3>& points,
                                               std::mt19937& rng, float noise = 0.0f)
{
    std::normal_distribution<float> pixel(0.0f, noise > 0.0f ? noise : 1.0f);
    std::vector<cn::pnp::PointPair> pairs;
    for (const glm::vec3& p : points) {
        glm::vec2 image = project(mvp, p);
        if (noise > 0.0f)
            image += glm::vec2(pixel(rng), pixel(rng));
        pairs.push_back({image, p});
    }
    return pairs;
}

// Angle in radians of the rotation between the rotation blocks of two rigid matrices; accurate
// near zero (from the skew part, not from the trace alone).
inline double rotationAngle(const glm::mat4& a, const glm::mat4& b)
{
    const glm::dmat3 r = glm::transpose(glm::dmat3(glm::mat3(a))) * glm::dmat3(glm::mat3(b));
    const glm::dvec3 skew(r[1][2] - r[2][1], r[2][0] - r[0][2], r[0][1] - r[1][0]);
    return std::atan2(0.5 * glm::length(skew), 0.5 * (r[0][0] + r[1][1] + r[2][2] - 1.0));
}

} // namespace pnptest
