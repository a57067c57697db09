// A point on the surface of a geometry, independent of where the geometry is placed: three
// barycentric weights over three flat point indices.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace wn::geo {

class Geo;

struct SurfacePoint {
    glm::vec3 bar{0.0f}; // weights of the three points; need not be non-negative or sum to 1
    glm::uvec3 pointIds{0u}; // flat point indices of the geometry

    bool operator==(SurfacePoint const&) const = default;
};

// True when every index is below the geometry's point count.
bool surfacePointValid(Geo const& geo, SurfacePoint const& sp);

// True when no weight is negative (or NaN); the sum is not tested.
bool barIsInsideTriangle(glm::vec3 const& bar);

// (bar.x·P0 + bar.y·P1) + bar.z·P2 into `out` when `sp` is valid; otherwise false, `out` untouched.
bool getSurfacePoint(Geo const& geo, SurfacePoint const& sp, glm::vec3& out);

// The position, or nothing when `sp` is not valid.
std::optional<glm::vec3> getSurfacePoint(Geo const& geo, SurfacePoint const& sp);

// The frame of the face at `sp`: columns X, Y, N with N the unit normal of the triangle, Y the world
// up direction (0, 1, 0) made orthogonal to N (or (1, 0, 0) when up is along N) and X = Y × N.
// Nothing when `sp` is not valid, when its first point lies within float epsilon of the second or
// the third, or when the triangle has no area.
std::optional<glm::mat3> getNormalOrientation(Geo const& geo, SurfacePoint const& sp);

} // namespace wn::geo
