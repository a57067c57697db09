// Orientation and containment tests of image polygons.
#include "wn/math/Polygon.h"

#include "SignAgreement.h"

#include <glm/geometric.hpp>

namespace wn::math {

// Takes the z of the cross product of (b − a) and (c − a); zero, as for collinear corners, counts
// as a back face. For example, a = (0,0), b = (1,0), c = (0,1) gives 1·1 − 0·0 = 1, which is not a
// back face.
bool isBackFace(glm::vec2 const& a, glm::vec2 const& b, glm::vec2 const& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f;
}

bool isBackFace(std::vector<glm::vec2> const& polygon)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec2& p = polygon[i];
        const glm::vec2& q = polygon[(i + 1) % polygon.size()];
        // Each term expands to x_i·y_{i+1} − x_{i+1}·y_i once the cycle is summed, so the total is
        // twice the signed area, with the same sign convention as the triangle overload; an empty
        // polygon sums to 0 and counts as a back face.
        sum += (p.x - q.x) * (p.y + q.y);
    }
    return sum <= 0.0f;
}

bool isInside(glm::vec2 const& p, std::vector<glm::vec2> const& polygon)
{
    detail::SignAgreement signs;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec2 edge = polygon[(i + 1) % polygon.size()] - polygon[i];
        const glm::vec2 toPoint = p - polygon[i];
        // Cross product of the edge with the vector to the point. A point on an edge adds 0, which
        // agrees with either sign, and an empty polygon leaves every value at 0, so it reports
        // inside.
        signs.add(edge.x * toPoint.y - edge.y * toPoint.x);
    }
    return signs.agree();
}

glm::vec3 calcNormal(glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c)
{
    // A degenerate triangle has a zero cross product, which normalize cannot bring to unit length.
    return glm::normalize(glm::cross(b - a, c - a));
}

} // namespace wn::math
