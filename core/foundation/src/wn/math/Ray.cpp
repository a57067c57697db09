// Camera rays, ray-ray and ray-triangle intersection.
#include "wn/math/Ray.h"

#include "SignAgreement.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace wn::math {

namespace {

// The prism test of a point against a triangle: the point's side of every edge, measured along
// the triangle's normal, must agree.
bool isInsideTriangle(glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c, glm::vec3 const& p)
{
    // n is left unnormalised, since only the signs of the dot products matter. A degenerate
    // triangle gives n = 0, so every value is 0 and the test passes.
    const glm::vec3 n = glm::cross(b - a, c - a);
    const glm::vec3 corners[3] = {a, b, c};
    detail::SignAgreement signs;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3& from = corners[i];
        const glm::vec3& to = corners[(i + 1) % 3];
        signs.add(glm::dot(n, glm::cross(p - from, to - from)));
    }
    return signs.agree();
}

} // namespace

Ray createCameraRayIProj(glm::mat4 const& inverseProjection, glm::vec2 const& p)
{
    const glm::vec4 q = inverseProjection * glm::vec4(p.x, p.y, 0.0f, 1.0f);
    // The ray starts at the camera origin, and its direction is the unprojected point after the w
    // divide, not normalised.
    return {glm::vec3(0.0f), glm::vec3(q) / q.w};
}

glm::vec3 intersect(Ray const& r1, Ray const& r2, float& denominator)
{
    const glm::vec3 w = r2.origin - r1.origin;
    const glm::vec3& d1 = r1.direction;
    const glm::vec3& d2 = r2.direction;
    const float a = glm::dot(d1, d1);
    const float b = glm::dot(d1, d2);
    const float c = glm::dot(d2, d2);
    // Zero when the directions are parallel or either is zero; it is returned so the caller can
    // reject that case before trusting the point.
    denominator = a * c - b * b;
    // Parameter along r1 of its closest approach to r2, so the returned point lies on r1, not
    // midway between the rays.
    const float s = (b * glm::dot(d2, w) - c * glm::dot(d1, w)) / denominator;
    return r1.origin + s * d1;
}

bool intersectTriangle(Ray const& ray, glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c, glm::vec3& hit)
{
    const glm::vec3 n = glm::cross(b - a, c - a);
    // Parameter where the ray meets the triangle's plane. A negative t, behind the origin, is not
    // rejected, and a ray parallel to the plane divides by zero.
    const float t = -glm::dot(ray.origin - a, n) / glm::dot(ray.direction, n);
    // hit is written even when the point falls outside the triangle.
    hit = ray.origin + t * ray.direction;
    return isInsideTriangle(a, b, c, hit);
}

} // namespace wn::math
