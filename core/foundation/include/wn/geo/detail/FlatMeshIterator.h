// Iteration over the elements (points, normals, faces) of all meshes of a geometry as one sequence,
// in mesh order. The iterator steps from element to element and looks at the next mesh only when
// the current one is used up; meshes whose range is empty are skipped.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>

namespace wn::geo::detail {

// Adapters that give the range of one mesh that a flat iterator walks.
struct MeshToPointsIt
{
    template <class MeshT>
    static auto begin(MeshT& mesh) { return mesh.pBegin(); }
    template <class MeshT>
    static auto end(MeshT& mesh) { return mesh.pEnd(); }
};

struct MeshToNormalsIt
{
    template <class MeshT>
    static auto begin(MeshT& mesh) { return mesh.nBegin(); }
    template <class MeshT>
    static auto end(MeshT& mesh) { return mesh.nEnd(); }
};

struct MeshToFacesIt
{
    template <class MeshT>
    static auto begin(MeshT& mesh) { return mesh.fBegin(); }
    template <class MeshT>
    static auto end(MeshT& mesh) { return mesh.fEnd(); }
};

struct MeshToFacesVerticesIt
{
    template <class MeshT>
    static auto begin(MeshT& mesh) { return mesh.fvBegin(); }
    template <class MeshT>
    static auto end(MeshT& mesh) { return mesh.fvEnd(); }
};

// `Container` is the geometry's list of meshes, whose last element is an empty mesh that ends every
// flat sequence; `MeshIt` iterates it. The end position lies at that trailing mesh.
template <class InnerIt, class Adapter, class MeshIt, class Container>
class FlatMeshIterator
{
public:
    using value_type = std::iter_value_t<InnerIt>;
    using reference = std::iter_reference_t<InnerIt>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;

    FlatMeshIterator() = default;

    // The first element of the first mesh with a non-empty range (the end when there is none).
    static FlatMeshIterator begin(Container& meshes) { return FlatMeshIterator(meshes, meshes.begin()); }
    static FlatMeshIterator end(Container& meshes)
    {
        return FlatMeshIterator(meshes, std::prev(meshes.end()));
    }

    reference operator*() const { return *inner_; }
    auto operator->() const { return std::addressof(*inner_); }

    FlatMeshIterator& operator++()
    {
        if (++inner_ == innerEnd_)
            enterMesh(std::next(mesh_));
        return *this;
    }
    FlatMeshIterator operator++(int)
    {
        FlatMeshIterator before = *this;
        ++*this;
        return before;
    }

    // Moves n elements forward, crossing mesh boundaries; stops at the end.
    FlatMeshIterator& operator+=(difference_type n)
    {
        while (n > 0 && !atEnd()) {
            const difference_type left = innerEnd_ - inner_;
            if (n < left) {
                inner_ += n;
                return *this;
            }
            n -= left;
            enterMesh(std::next(mesh_));
        }
        return *this;
    }

    friend bool operator==(const FlatMeshIterator& a, const FlatMeshIterator& b)
    {
        return a.mesh_ == b.mesh_ && a.inner_ == b.inner_;
    }

    // The mesh of the current element, its index in the geometry and the position within it.
    MeshIt meshIt() const { return mesh_; }
    std::size_t meshIndex() const { return static_cast<std::size_t>(mesh_ - meshes_->begin()); }
    const InnerIt& inner() const { return inner_; }

private:
    FlatMeshIterator(Container& meshes, MeshIt mesh) : meshes_(&meshes) { enterMesh(mesh); }

    bool atEnd() const { return mesh_ == std::prev(meshes_->end()); }

    // Settles on the first element of the first mesh from `mesh` on whose range is not empty.
    void enterMesh(MeshIt mesh)
    {
        const MeshIt last = std::prev(meshes_->end());
        for (mesh_ = mesh;; ++mesh_) {
            inner_ = Adapter::begin(*mesh_);
            innerEnd_ = Adapter::end(*mesh_);
            if (inner_ != innerEnd_ || mesh_ == last)
                return;
        }
    }

    Container* meshes_ = nullptr;
    MeshIt mesh_{};
    InnerIt inner_{};
    InnerIt innerEnd_{};
};

} // namespace wn::geo::detail
