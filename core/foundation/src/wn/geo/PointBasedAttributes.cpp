// Per-point attributes from per-corner attributes.
#include "wn/geo/PointBasedAttributes.h"

#include "wn/geo/Mesh.h"

namespace wn::geo {

namespace {

// Each point gets the value of the last face corner that uses it; points no face uses stay zero.
template <class Value, class Read>
std::vector<Value> lastCornerValuePerPoint(Mesh const& mesh, AttributeType type, Read read)
{
    std::vector<Value> values(mesh.pointsCount(), Value(0.0f));
    if (type != AttributeType::POINT_BASED && type != AttributeType::FACE_VERTEX_BASED) {
        return values;
    }
    for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
        for (std::size_t c = 0; c < mesh.faceSize(f); ++c) {
            values[mesh.facePoint(f, c)] = read(f, c);
        }
    }
    return values;
}

} // namespace

std::vector<glm::vec2> convertToPointBasedUvs(Mesh const& mesh)
{
    return lastCornerValuePerPoint<glm::vec2>(mesh, mesh.uvsAttribute(),
                                              [&](std::size_t f, std::size_t c) { return mesh.uv(f, c); });
}

std::vector<glm::vec3> convertToPointBasedNormals(Mesh const& mesh)
{
    return lastCornerValuePerPoint<glm::vec3>(mesh, mesh.normalsAttribute(),
                                              [&](std::size_t f, std::size_t c) { return mesh.normal(f, c); });
}

} // namespace wn::geo
