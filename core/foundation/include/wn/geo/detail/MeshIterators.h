// Views of a mesh's faces and corners: face vertices, the iterators over the corners of a face and
// over the faces of a mesh. They are computed on the fly from the mesh's lists and never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace wn::geo::detail {

// One corner of a face: its point and, when the mesh has them, its normal and UV (null otherwise).
// The corner one past the end of a mesh's index list has all three null.
template <class Vec3, class Vec2>
struct BasicFaceVertex {
    Vec3* point = nullptr;
    Vec3* normal = nullptr;
    Vec2* uv = nullptr;

    operator BasicFaceVertex<const Vec3, const Vec2>() const requires(!std::is_const_v<Vec3>)
    {
        return {point, normal, uv};
    }
};

using FaceVertex = BasicFaceVertex<glm::vec3, glm::vec2>;
using ConstFaceVertex = BasicFaceVertex<const glm::vec3, const glm::vec2>;

// Walks the corners of a mesh by their position in the mesh's index list. `MeshT` is `Mesh` or
// `const Mesh`; `FaceVertexT` is what that mesh's `faceVertex` returns. The face vertex is computed
// when the iterator is dereferenced, so that stepping costs nothing.
template <class MeshT, class FaceVertexT>
class FaceVerticesIt {
public:
    using value_type = FaceVertexT;
    using difference_type = std::ptrdiff_t;
    using reference = FaceVertexT;
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;

    // What `operator->` returns: the face vertex, held for the length of the expression.
    struct Arrow {
        FaceVertexT vertex;
        const FaceVertexT* operator->() const { return &vertex; }
    };

    FaceVerticesIt() = default;
    FaceVerticesIt(MeshT& mesh, std::size_t position) : mesh_(&mesh), position_(position) {}

    reference operator*() const { return mesh_->faceVertex(position_); }
    Arrow operator->() const { return {**this}; }

    FaceVerticesIt& operator++()
    {
        ++position_;
        return *this;
    }
    FaceVerticesIt operator++(int)
    {
        FaceVerticesIt before = *this;
        ++position_;
        return before;
    }
    FaceVerticesIt& operator+=(difference_type n)
    {
        position_ = static_cast<std::size_t>(static_cast<difference_type>(position_) + n);
        return *this;
    }

    friend difference_type operator-(const FaceVerticesIt& a, const FaceVerticesIt& b)
    {
        return static_cast<difference_type>(a.position_) - static_cast<difference_type>(b.position_);
    }
    friend bool operator==(const FaceVerticesIt& a, const FaceVerticesIt& b) { return a.position_ == b.position_; }

    // Position of the corner in the mesh's index list, and the mesh itself.
    std::size_t position() const { return position_; }
    MeshT& mesh() const { return *mesh_; }

private:
    MeshT* mesh_ = nullptr;
    std::size_t position_ = 0;
};

// The corners of one face as a range of face vertices.
template <class MeshT, class FaceVertexT>
class FaceVerticesView {
public:
    using iterator = FaceVerticesIt<MeshT, FaceVertexT>;

    FaceVerticesView() = default;
    FaceVerticesView(iterator first, iterator last) : begin_(first), end_(last) {}

    iterator begin() const { return begin_; }
    iterator end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }

private:
    iterator begin_;
    iterator end_;
};

template <class T>
inline constexpr bool isFaceVerticesView = false;
template <class MeshT, class FaceVertexT>
inline constexpr bool isFaceVerticesView<FaceVerticesView<MeshT, FaceVertexT>> = true;

// The range of face `face` of `mesh`, either as its point indices or as its face vertices.
template <class Range, class MeshT>
Range faceRange(MeshT& mesh, std::size_t face)
{
    if constexpr (isFaceVerticesView<Range>)
        return mesh.faceVertices(face);
    else
        return Range(mesh.face(face));
}

// Walks the faces of a mesh by their position in the mesh's list of face starts, yielding each face
// as `Range`: a span of point indices or a `FaceVerticesView`.
template <class Range, class MeshT>
class FacesIt {
public:
    using value_type = Range;
    using difference_type = std::ptrdiff_t;
    using reference = const Range&;
    using pointer = const Range*;
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;

    FacesIt() = default;
    FacesIt(MeshT& mesh, std::size_t face) : mesh_(&mesh), face_(face), range_(faceRange<Range>(mesh, face)) {}

    reference operator*() const { return range_; }
    pointer operator->() const { return &range_; }

    FacesIt& operator++()
    {
        range_ = faceRange<Range>(*mesh_, ++face_);
        return *this;
    }
    FacesIt operator++(int)
    {
        FacesIt before = *this;
        ++*this;
        return before;
    }
    FacesIt& operator+=(difference_type n)
    {
        face_ = static_cast<std::size_t>(static_cast<difference_type>(face_) + n);
        range_ = faceRange<Range>(*mesh_, face_);
        return *this;
    }

    friend difference_type operator-(const FacesIt& a, const FacesIt& b)
    {
        return static_cast<difference_type>(a.face_) - static_cast<difference_type>(b.face_);
    }
    friend bool operator==(const FacesIt& a, const FacesIt& b) { return a.face_ == b.face_; }

    // Index of the current face within its mesh, and the mesh itself.
    std::size_t face() const { return face_; }
    MeshT& mesh() const { return *mesh_; }

private:
    MeshT* mesh_ = nullptr;
    std::size_t face_ = 0;
    Range range_{};
};

} // namespace wn::geo::detail
