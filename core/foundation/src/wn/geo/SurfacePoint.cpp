// Positions and frames of surface points.
#include "wn/geo/SurfacePoint.h"

#include "wn/geo/Geo.h"
#include "wn/math/Polygon.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace wn::geo {

namespace {

constexpr float EPSILON = std::numeric_limits<float>::epsilon();

bool isFinite(glm::vec3 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Checks only that the three indices are in range; the barycentric weights are not checked.
bool surfacePointValid(Geo const& geo, SurfacePoint const& sp)
{
    const std::size_t count = geo.pointsCount();
    return sp.pointIds.x < count && sp.pointIds.y < count && sp.pointIds.z < count;
}

bool barIsInsideTriangle(glm::vec3 const& bar)
{
    // Points on an edge or a corner count as inside. The weights are not checked to sum to 1.
    return bar.x >= 0.0f && bar.y >= 0.0f && bar.z >= 0.0f;
}

bool getSurfacePoint(Geo const& geo, SurfacePoint const& sp, glm::vec3& out)
{
    if (!surfacePointValid(geo, sp)) {
        return false;
    }
    // A barycentric blend: for example, bar (0.5, 0.5, 0) gives the midpoint of the first two
    // points.
    out = (sp.bar.x * geo.point(sp.pointIds.x) + sp.bar.y * geo.point(sp.pointIds.y)) +
        sp.bar.z * geo.point(sp.pointIds.z);
    return true;
}

std::optional<glm::vec3> getSurfacePoint(Geo const& geo, SurfacePoint const& sp)
{
    glm::vec3 position;
    if (!getSurfacePoint(geo, sp, position)) {
        return std::nullopt;
    }
    return position;
}

std::optional<glm::mat3> getNormalOrientation(Geo const& geo, SurfacePoint const& sp)
{
    if (!surfacePointValid(geo, sp)) {
        return std::nullopt;
    }
    const glm::vec3& p0 = geo.point(sp.pointIds.x);
    const glm::vec3& p1 = geo.point(sp.pointIds.y);
    const glm::vec3& p2 = geo.point(sp.pointIds.z);
    // Rejects triangles whose first point coincides with either of the others.
    if (glm::length(p0 - p1) < EPSILON || glm::length(p0 - p2) < EPSILON) {
        return std::nullopt;
    }
    // A triangle without area (second and third points equal, or all collinear) has no normal.
    const glm::vec3 n = wn::math::calcNormal(p0, p1, p2);
    if (!isFinite(n)) {
        return std::nullopt;
    }
    // Projects world up off the normal to get a tangent. When the normal is nearly vertical, the
    // result has almost no length, and world X is used instead.
    glm::vec3 y = glm::vec3(0.0f, 1.0f, 0.0f) - n.y * n;
    const float length = glm::length(y);
    y = length < EPSILON ? glm::vec3(1.0f, 0.0f, 0.0f) : y / length;
    // `y × n` completes a right-handed frame whose columns are the tangent x, the tangent y and
    // the normal.
    const glm::vec3 x = glm::cross(y, n);
    return glm::mat3(x, y, n);
}

} // namespace wn::geo
