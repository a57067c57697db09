// Camera rays and their intersections with other rays and with triangles.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace wn::math {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f}; // not normalised
};

// The view-space ray through pixel p: origin (0, 0, 0), direction q.xyz / q.w with
// q = inverseProjection · (p.x, p.y, 0, 1).
Ray createCameraRayIProj(glm::mat4 const& inverseProjection, glm::vec2 const& p);

// With s the parameter of the point of line 1 nearest to line 2, returns r1.origin + s·r1.direction
// mirrored through r1.origin: r1.origin minus this point is the displacement along r1 that reaches
// the nearest point. `denominator` receives |d1|²|d2|² - (d1·d2)², zero for parallel rays (callers
// treat values below 1.1920929e-6 as parallel; the point is then not finite).
glm::vec3 intersect(Ray const& r1, Ray const& r2, float& denominator);

// Writes the crossing of the ray's line with the triangle's plane into `hit` (always) and tells
// whether it lies within the triangle's prism. The sign of the ray parameter is not tested.
bool intersectTriangle(Ray const& ray, glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c, glm::vec3& hit);

} // namespace wn::math
