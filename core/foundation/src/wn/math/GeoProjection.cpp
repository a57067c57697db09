// Transformation and projection of every point of a geometry.
#include "wn/geo/Geo.h"
#include "wn/math/Projection.h"

#include <glm/vec4.hpp>

namespace wn::math {

// Applies the matrix to each point with w = 1 and keeps x, y, z without the perspective divide.
std::vector<glm::vec3> transformNoDiv(glm::mat4 const& m, wn::geo::Geo const& geo)
{
    std::vector<glm::vec3> result;
    result.reserve(geo.pointsCount());
    for (auto it = geo.pBegin(); it != geo.pEnd(); ++it) {
        result.emplace_back(m * glm::vec4(*it, 1.0f));
    }
    return result;
}

std::vector<glm::vec2> project(glm::mat4 const& m, wn::geo::Geo const& geo)
{
    std::vector<glm::vec2> result;
    result.reserve(geo.pointsCount());
    for (auto it = geo.pBegin(); it != geo.pEnd(); ++it) {
        const glm::vec4 q = m * glm::vec4(*it, 1.0f);
        // Divides x and y by w; a point with w = 0 gives infinite or NaN coordinates.
        result.emplace_back(glm::vec2(q) / q.w);
    }
    return result;
}

} // namespace wn::math
