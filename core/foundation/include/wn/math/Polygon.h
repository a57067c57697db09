// Orientation and containment tests of image polygons, and triangle normals.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace wn::math {

// True when the image triangle a, b, c is clockwise or degenerate with y up.
bool isBackFace(glm::vec2 const& a, glm::vec2 const& b, glm::vec2 const& c);

// True when the polygon's signed area is not positive (clockwise or degenerate with y up); an empty
// polygon is a back face.
bool isBackFace(std::vector<glm::vec2> const& polygon);

// Whether p lies in the convex polygon (either winding), edges included up to a small relative
// tolerance. An empty polygon contains every point.
bool isInside(glm::vec2 const& p, std::vector<glm::vec2> const& polygon);

// The unit normal of the triangle a, b, c: normalize((b - a) × (c - a)).
glm::vec3 calcNormal(glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c);

} // namespace wn::math
