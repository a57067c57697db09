// Geometry: appending meshes, flat look-ups and scaling.
#include "wn/geo/Geo.h"

#include <algorithm>
#include <utility>

namespace wn::geo {

namespace {

// Counts add up in signed 32-bit arithmetic; geometries beyond 2^31 points or faces are not supported,
// and wrapping keeps the addition itself well defined.
std::int32_t addCount(std::int32_t total, std::size_t count)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(count));
}

} // namespace

Geo::Geo() : meshes_(1), cumulative_(1) {}

void Geo::addMesh(Mesh mesh)
{
    const CumulativeInfo last = cumulative_.back();
    const CumulativeInfo next{addCount(last.points, mesh.pointsCount()), addCount(last.faces, mesh.facesCount())};
    cumulative_.reserve(cumulative_.size() + 1);
    meshes_.insert(meshes_.end() - 1, std::move(mesh));
    cumulative_.push_back(next);
}

const glm::vec3& Geo::point(std::size_t i) const
{
    // The mesh m with cumulative[m] <= i < cumulative[m + 1]; meshes without points never qualify.
    const auto after =
        std::upper_bound(cumulative_.begin(), cumulative_.end(), i,
                         [](std::size_t flat, const CumulativeInfo& info) { return flat < widen(info.points); });
    const auto m = static_cast<std::size_t>(after - cumulative_.begin()) - 1;
    return meshes_[m].point(i - cumulativePointsCount(m));
}

std::vector<glm::vec3> Geo::geoVertices() const
{
    std::vector<glm::vec3> vertices;
    vertices.reserve(pointsCount());
    for (auto mesh = mBegin(); mesh != mEnd(); ++mesh)
        vertices.insert(vertices.end(), mesh->pBegin(), mesh->pEnd());
    return vertices;
}

Mesh::ConstFaceVerticesView Geo::faceVertices(std::size_t i) const
{
    auto it = flatBegin<detail::MeshToFacesVerticesIt>();
    it += static_cast<std::ptrdiff_t>(i);
    return *it;
}

Mesh::FaceVerticesView Geo::faceVertices(std::size_t i)
{
    auto it = flatBegin<detail::MeshToFacesVerticesIt>();
    it += static_cast<std::ptrdiff_t>(i);
    return *it;
}

void Geo::applyScale(float s)
{
    if (s == 1.0f)
        return;
    for (Mesh& mesh : meshes_)
        for (auto p = mesh.pBegin(); p != mesh.pEnd(); ++p)
            *p *= s;
}

} // namespace wn::geo
