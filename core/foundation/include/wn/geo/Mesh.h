// A polygon mesh: points, faces of any size stored as one flat list of point indices with a start
// offset per face, and optional normals and UVs stored per point or per face corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/AttributeType.h"
#include "wn/geo/detail/MeshIterators.h"

namespace wn::geo {

class MeshBuilder;

// A plain value: copying copies every list. Meshes are made by `MeshBuilder`; the mutable accessors
// change values in place and never change a count. No operation checks its indices: callers keep
// faces below `facesCount()` (or equal to it where stated), corners below the face's size and
// positions within the index list.
class Mesh {
public:
    using IndexRange = std::span<const std::uint32_t>;
    using MutableIndexRange = std::span<std::uint32_t>;
    using FaceVerticesView = detail::FaceVerticesView<Mesh, detail::FaceVertex>;
    using ConstFaceVerticesView = detail::FaceVerticesView<const Mesh, detail::ConstFaceVertex>;
    using FacesIt = detail::FacesIt<IndexRange, const Mesh>;
    using FaceVerticesFacesIt = detail::FacesIt<FaceVerticesView, Mesh>;
    using ConstFaceVerticesFacesIt = detail::FacesIt<ConstFaceVerticesView, const Mesh>;

    // An empty mesh without normals or UVs.
    Mesh() = default;

    std::size_t pointsCount() const { return points_.size(); }
    std::size_t facesCount() const { return faceStarts_.size(); }
    const glm::vec3& point(std::size_t i) const { return points_[i]; }

    // Number of corners of face f; 0 for f == facesCount().
    std::size_t faceSize(std::size_t f) const { return cornerEnd(f) - cornerBegin(f); }
    // The point indices of face f; for f == facesCount() the empty range at the end of the list.
    IndexRange face(std::size_t f) const
    {
        return {faceIndices_.data() + cornerBegin(f), faceIndices_.data() + cornerEnd(f)};
    }
    MutableIndexRange face(std::size_t f)
    {
        return {faceIndices_.data() + cornerBegin(f), faceIndices_.data() + cornerEnd(f)};
    }
    std::uint32_t facePoint(std::size_t f, std::size_t c) const
    {
        return faceIndices_[static_cast<std::size_t>(faceStarts_[f]) + c];
    }

    AttributeType normalsAttribute() const { return normalsType_; }
    AttributeType uvsAttribute() const { return uvsType_; }
    // Lengths of the stored lists, whatever their type (a mesh of type NONE may still hold some).
    std::size_t normalsCount() const { return normals_.size(); }
    std::size_t uvsCount() const { return uvs_.size(); }

    // Index into the normals (UVs) of corner c of face f: the corner's position for
    // FACE_VERTEX_BASED, its point index otherwise. Callers ask only for meshes that have the attribute.
    std::size_t normalIdx(std::size_t f, std::size_t c) const { return attributeIdx(normalsType_, f, c); }
    std::size_t uvIdx(std::size_t f, std::size_t c) const { return attributeIdx(uvsType_, f, c); }
    const glm::vec3& normal(std::size_t f, std::size_t c) const { return normals_[normalIdx(f, c)]; }
    const glm::vec2& uv(std::size_t f, std::size_t c) const { return uvs_[uvIdx(f, c)]; }

    auto pBegin() const { return points_.cbegin(); }
    auto pEnd() const { return points_.cend(); }
    auto pBegin() { return points_.begin(); }
    auto pEnd() { return points_.end(); }
    // The stored normals and UVs, whatever their type.
    auto nBegin() const { return normals_.cbegin(); }
    auto nEnd() const { return normals_.cend(); }
    auto nBegin() { return normals_.begin(); }
    auto nEnd() { return normals_.end(); }
    auto uvBegin() const { return uvs_.cbegin(); }
    auto uvEnd() const { return uvs_.cend(); }
    auto uvBegin() { return uvs_.begin(); }
    auto uvEnd() { return uvs_.end(); }

    // The corner at a position of the index list; all members null at the end position.
    detail::ConstFaceVertex faceVertex(std::size_t position) const;
    detail::FaceVertex faceVertex(std::size_t position);

    ConstFaceVerticesView faceVertices(std::size_t f) const { return getFaceVerticesView(f); }
    FaceVerticesView faceVertices(std::size_t f) { return getFaceVerticesView(f); }

    // The face whose entry in the list of face starts is `start`, as `Range`: `IndexRange` or
    // `ConstFaceVerticesView`. At the end of the list, the empty range at the end of the index list.
    template <class Range>
    Range getFaceView(std::size_t start) const
    {
        return detail::faceRange<Range>(*this, start);
    }
    ConstFaceVerticesView getFaceVerticesView(std::size_t start) const
    {
        return {{*this, cornerBegin(start)}, {*this, cornerEnd(start)}};
    }
    FaceVerticesView getFaceVerticesView(std::size_t start)
    {
        return {{*this, cornerBegin(start)}, {*this, cornerEnd(start)}};
    }

    // Faces in order, as point-index ranges or as face-vertex views.
    FacesIt fBegin() const { return {*this, 0}; }
    FacesIt fEnd() const { return {*this, facesCount()}; }
    ConstFaceVerticesFacesIt fvBegin() const { return {*this, 0}; }
    ConstFaceVerticesFacesIt fvEnd() const { return {*this, facesCount()}; }
    FaceVerticesFacesIt fvBegin() { return {*this, 0}; }
    FaceVerticesFacesIt fvEnd() { return {*this, facesCount()}; }

private:
    friend class MeshBuilder;

    // Position in the index list of the first corner of face f, and one past its last corner.
    std::size_t cornerBegin(std::size_t f) const
    {
        return f < faceStarts_.size() ? static_cast<std::size_t>(faceStarts_[f]) : faceIndices_.size();
    }
    std::size_t cornerEnd(std::size_t f) const
    {
        return f + 1 < faceStarts_.size() ? static_cast<std::size_t>(faceStarts_[f + 1]) : faceIndices_.size();
    }
    std::size_t attributeIdx(AttributeType type, std::size_t f, std::size_t c) const
    {
        const std::size_t position = static_cast<std::size_t>(faceStarts_[f]) + c;
        return type == AttributeType::FACE_VERTEX_BASED ? position : faceIndices_[position];
    }

    std::vector<glm::vec3> points_;
    std::vector<std::uint32_t> faceIndices_;
    std::vector<std::int32_t> faceStarts_;
    std::vector<glm::vec3> normals_;
    AttributeType normalsType_ = AttributeType::NONE;
    std::vector<glm::vec2> uvs_;
    AttributeType uvsType_ = AttributeType::NONE;
};

namespace detail {

// Pointer to the attribute of the corner at `position` (point index `pointIdx`), or null.
template <class Vec>
Vec* cornerAttribute(AttributeType type, Vec* entries, std::size_t position, std::uint32_t pointIdx)
{
    switch (type) {
    case AttributeType::POINT_BASED:
        return entries + pointIdx;
    case AttributeType::FACE_VERTEX_BASED:
        return entries + position;
    default:
        return nullptr;
    }
}

} // namespace detail

inline detail::ConstFaceVertex Mesh::faceVertex(std::size_t position) const
{
    if (position >= faceIndices_.size())
        return {};
    const std::uint32_t pointIdx = faceIndices_[position];
    return {points_.data() + pointIdx, detail::cornerAttribute(normalsType_, normals_.data(), position, pointIdx),
            detail::cornerAttribute(uvsType_, uvs_.data(), position, pointIdx)};
}

inline detail::FaceVertex Mesh::faceVertex(std::size_t position)
{
    if (position >= faceIndices_.size())
        return {};
    const std::uint32_t pointIdx = faceIndices_[position];
    return {points_.data() + pointIdx, detail::cornerAttribute(normalsType_, normals_.data(), position, pointIdx),
            detail::cornerAttribute(uvsType_, uvs_.data(), position, pointIdx)};
}

} // namespace wn::geo
