// Collects points, faces, normals and UVs and hands them over as a `Mesh`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/AttributeType.h"
#include "wn/geo/Mesh.h"

namespace wn::geo {

// Nothing is validated: faces may have any number of corners (none included) and their indices are
// not compared with the number of points. After `mesh()` the builder is empty again and keeps its
// two attribute types, so it can build the next mesh.
class MeshBuilder {
public:
    // Parts of an existing mesh that `MeshBuilder(mesh, mask)` copies. Normals and UVs are copied
    // only when the mesh stores them with the named type; otherwise the builder's type stays NONE.
    static constexpr std::uint64_t COPY_POINTS = 1;
    static constexpr std::uint64_t COPY_FACES = 2;
    static constexpr std::uint64_t COPY_POINT_BASED_NORMALS = 4;
    static constexpr std::uint64_t COPY_POINT_BASED_UVS = 8;
    static constexpr std::uint64_t COPY_FACE_VERTEX_BASED_NORMALS = 16;
    static constexpr std::uint64_t COPY_FACE_VERTEX_BASED_UVS = 32;

    // An empty builder without normals or UVs.
    MeshBuilder() = default;
    MeshBuilder(const Mesh& mesh, std::uint64_t mask);

    MeshBuilder& addPoint(const glm::vec3& point);

    // Appends one face whose corners are the point indices in [first, last).
    template <class It>
    MeshBuilder& addFace(It first, It last);

    // POINT_BASED or FACE_VERTEX_BASED: the list becomes the mesh's normals (UVs) with that type.
    // NONE: the list is ignored and the stored normals (UVs) stay as they are, only the type changes.
    // Any other value counts as NONE.
    MeshBuilder& setNormalsAttribute(AttributeType type, std::vector<glm::vec3> normals);
    MeshBuilder& setUvsAttribute(AttributeType type, std::vector<glm::vec2> uvs);

    std::size_t pointsCount() const { return mesh_.points_.size(); }

    // Moves the five lists out into the returned mesh; the builder keeps its two attribute types.
    Mesh mesh();

private:
    Mesh mesh_;
};

template <class It>
MeshBuilder& MeshBuilder::addFace(It first, It last)
{
    auto& indices = mesh_.faceIndices_;
    const std::size_t start = indices.size();
    mesh_.faceStarts_.push_back(static_cast<std::int32_t>(start));
    try {
        indices.insert(indices.end(), first, last);
    } catch (...) {
        // Leave the builder as it was before the call.
        mesh_.faceStarts_.pop_back();
        indices.resize(start);
        throw;
    }
    return *this;
}

} // namespace wn::geo
