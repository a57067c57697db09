// Clipping of polygons and segments against an axis-aligned 3-D box.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace cn::render {

// Inclusive bounds: a coordinate equal to a bound is inside.
struct ClippingBox {
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
    float zMin = 0.0f;
    float zMax = 0.0f;
};

// Bit k set when the point lies strictly outside plane k: x < xMin, x > xMax, y < yMin, y > yMax,
// z < zMin, z > zMax.
std::uint32_t outcode(ClippingBox const& box, glm::vec3 const& p);

// Clips the polygon in place (Sutherland-Hodgman, plane by plane). A single vertex is kept when its
// x and y are inside; two vertices are clipped as a segment. `attributes`, when given, holds one
// entry per vertex and is interpolated along with the vertices.
void clipPolygon(ClippingBox const& box, std::vector<glm::vec3>& polygon, std::vector<glm::vec2>* attributes = nullptr);

// Clips the segment in place; false when nothing of it remains.
bool clipLine(ClippingBox const& box, glm::vec3& a, glm::vec3& b);

} // namespace cn::render
