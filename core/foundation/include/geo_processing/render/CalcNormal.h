// The normal of a polygon face taken from three of its corners.
#pragma once

#include <cstddef>
#include <iterator>

#include <glm/vec3.hpp>

#include "wn/math/Polygon.h"

namespace geo_processing::render {

// The corners 0, k and n - k (k = n / 3) of an n-corner face: spread around the polygon so that
// the normal of a flat polygon does not depend on which triangle of it is used.
struct NormalCorners {
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t third = 0;
};

inline NormalCorners normalCorners(std::size_t cornerCount)
{
    const std::size_t k = cornerCount / 3;
    return {0, k, cornerCount - k};
}

// The unit normal of a face given as a face-vertex view (`wn::geo::Mesh::faceVertices`): the
// normalised cross product of (V_k - V_0) and (V_{n-k} - V_0). Faces of three or more corners only.
template <class FaceVerticesView>
glm::vec3 calcNormal(FaceVerticesView const& face)
{
    const NormalCorners c = normalCorners(face.size());
    auto pointAt = [&face](std::size_t i) -> glm::vec3 {
        auto it = face.begin();
        it += static_cast<std::ptrdiff_t>(i);
        return *(*it).point;
    };
    return wn::math::calcNormal(pointAt(c.first), pointAt(c.second), pointAt(c.third));
}

} // namespace geo_processing::render
