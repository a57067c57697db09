// Mesh builder: seeding from an existing mesh, attributes and handing the mesh over.
#include "wn/geo/MeshBuilder.h"

#include <utility>

namespace wn::geo {

namespace {

// Only these two types carry data; every other type, NONE included, counts as no attribute.
bool hasAttribute(AttributeType type)
{
    return type == AttributeType::POINT_BASED || type == AttributeType::FACE_VERTEX_BASED;
}

// Stores an attribute list as `setNormalsAttribute` and `setUvsAttribute` describe.
template <class Vec>
void setAttribute(std::vector<Vec>& stored, AttributeType& storedType, AttributeType type, std::vector<Vec> list)
{
    // For a type without data, the type becomes NONE and `list` is dropped; `stored` keeps
    // whatever it held before.
    if (!hasAttribute(type)) {
        storedType = AttributeType::NONE;
        return;
    }
    stored = std::move(list);
    storedType = type;
}

// Copies an attribute of `mesh` when its type is one the mask asks for.
template <class Vec>
void copyAttribute(std::vector<Vec>& stored, AttributeType& storedType, const std::vector<Vec>& source,
                   AttributeType sourceType, std::uint64_t mask, std::uint64_t pointBasedBit,
                   std::uint64_t faceVertexBasedBit)
{
    // Each kind of source attribute needs its own bit. For example, a mask holding only
    // COPY_POINT_BASED_NORMALS copies point-based normals but leaves the builder's normals
    // untouched when the source's normals are face-vertex based.
    if (((mask & pointBasedBit) && sourceType == AttributeType::POINT_BASED) ||
        ((mask & faceVertexBasedBit) && sourceType == AttributeType::FACE_VERTEX_BASED)) {
        stored = source;
        storedType = sourceType;
    }
}

} // namespace

// Each COPY_ flag in `mask` selects one part of `mesh` to carry over. Faces are re-added through
// `addFace`, so the face start and index lists are rebuilt on the same path as faces added by
// hand.
MeshBuilder::MeshBuilder(const Mesh& mesh, std::uint64_t mask)
{
    if (mask & COPY_POINTS)
        mesh_.points_ = mesh.points_;
    if (mask & COPY_FACES) {
        // Reserving the face count and the total index count up front keeps the `addFace` loop
        // below from reallocating.
        mesh_.faceStarts_.reserve(mesh.facesCount());
        mesh_.faceIndices_.reserve(mesh.faceIndices_.size());
        for (auto face = mesh.fBegin(); face != mesh.fEnd(); ++face)
            addFace(face->begin(), face->end());
    }
    copyAttribute(mesh_.normals_, mesh_.normalsType_, mesh.normals_, mesh.normalsType_, mask, COPY_POINT_BASED_NORMALS,
                  COPY_FACE_VERTEX_BASED_NORMALS);
    copyAttribute(mesh_.uvs_, mesh_.uvsType_, mesh.uvs_, mesh.uvsType_, mask, COPY_POINT_BASED_UVS,
                  COPY_FACE_VERTEX_BASED_UVS);
}

MeshBuilder& MeshBuilder::addPoint(const glm::vec3& point)
{
    mesh_.points_.push_back(point);
    return *this;
}

MeshBuilder& MeshBuilder::setNormalsAttribute(AttributeType type, std::vector<glm::vec3> normals)
{
    setAttribute(mesh_.normals_, mesh_.normalsType_, type, std::move(normals));
    return *this;
}

MeshBuilder& MeshBuilder::setUvsAttribute(AttributeType type, std::vector<glm::vec2> uvs)
{
    setAttribute(mesh_.uvs_, mesh_.uvsType_, type, std::move(uvs));
    return *this;
}

Mesh MeshBuilder::mesh()
{
    // Fields are moved one by one into a fresh mesh. The attribute types are plain values, so they
    // are copied and stay set in the builder.
    Mesh built;
    built.points_ = std::move(mesh_.points_);
    built.faceIndices_ = std::move(mesh_.faceIndices_);
    built.faceStarts_ = std::move(mesh_.faceStarts_);
    built.normals_ = std::move(mesh_.normals_);
    built.normalsType_ = mesh_.normalsType_;
    built.uvs_ = std::move(mesh_.uvs_);
    built.uvsType_ = mesh_.uvsType_;
    // Move assignment leaves the sources' contents unspecified; the builder must start empty.
    mesh_.points_.clear();
    mesh_.faceIndices_.clear();
    mesh_.faceStarts_.clear();
    mesh_.normals_.clear();
    mesh_.uvs_.clear();
    return built;
}

} // namespace wn::geo
