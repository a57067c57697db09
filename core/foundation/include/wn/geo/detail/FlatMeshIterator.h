// Iteration over the elements (points, normals, faces) of all meshes of a geometry as one sequence,
// in mesh order. The iterator steps from element to element and looks at the next mesh only when
// the current one is used up; meshes whose range is empty are skipped.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>

namespace wn::geo::detail {

// Adapters that give the range of one mesh that a flat iterator walks.
struct MeshToPointsIt {
    template <class MeshT>
    static auto begin(MeshT& mesh)
    {
        return mesh.pBegin();
    }
    template <class MeshT>
    static auto end(MeshT& mesh)
    {
        return mesh.pEnd();
    }
};

struct MeshToNormalsIt {
    template <class MeshT>
    static auto begin(MeshT& mesh)
    {
        return mesh.nBegin();
    }
    template <class MeshT>
    static auto end(MeshT& mesh)
    {
        return mesh.nEnd();
    }
};

struct MeshToFacesIt {
    template <class MeshT>
    static auto begin(MeshT& mesh)
    {
        return mesh.fBegin();
    }
    template <class MeshT>
    static auto end(MeshT& mesh)
    {
        return mesh.fEnd();
    }
};

struct MeshToFacesVerticesIt {
    template <class MeshT>
    static auto begin(MeshT& mesh)
    {
        return mesh.fvBegin();
    }
    template <class MeshT>
    static auto end(MeshT& mesh)
    {
        return mesh.fvEnd();
    }
};

// `Container` is the geometry's list of meshes, whose last element is an empty mesh that ends every
// flat sequence; `MeshIt` iterates it. The end position lies at that trailing mesh.
template <class InnerIt, class Adapter, class MeshIt, class Container>
class FlatMeshIterator {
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
        FlatMeshIterator it;
        it.meshes_ = &meshes;
        it.mesh_ = std::prev(meshes.end());
        it.inner_ = it.innerEnd_ = Adapter::begin(*it.mesh_);
        return it;
    }

    reference operator*() const { return *inner_; }
    auto operator->() const { return std::addressof(*inner_); }

    FlatMeshIterator& operator++()
    {
        if (++inner_ == innerEnd_) [[unlikely]]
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
        // Inner positions rarely match across meshes, so this usually decides on the first test.
        return a.inner_ == b.inner_ && a.mesh_ == b.mesh_;
    }

    // The mesh of the current element, its index in the geometry and the position within it.
    MeshIt meshIt() const { return mesh_; }
    std::size_t meshIndex() const { return static_cast<std::size_t>(mesh_ - meshes_->begin()); }
    const InnerIt& inner() const { return inner_; }

private:
    FlatMeshIterator(Container& meshes, MeshIt mesh) : meshes_(&meshes) { enterMesh(mesh); }

    bool atEnd() const { return mesh_ == std::prev(meshes_->end()); }

    struct Position {
        MeshIt mesh;
        InnerIt inner;
        InnerIt innerEnd;
    };

    // The first element of the first mesh from `mesh` on whose range is not empty, or the start of
    // `last`. Static and out of line: the per-element step stays small and the iterator's own fields
    // can stay in registers, as nothing takes its address.
    [[gnu::noinline]] static Position settle(MeshIt mesh, MeshIt last)
    {
        for (;; ++mesh) {
            Position position{mesh, Adapter::begin(*mesh), Adapter::end(*mesh)};
            if (position.inner != position.innerEnd || mesh == last)
                return position;
        }
    }

    [[gnu::always_inline]] void enterMesh(MeshIt mesh)
    {
        const Position position = settle(mesh, std::prev(meshes_->end()));
        mesh_ = position.mesh;
        inner_ = position.inner;
        innerEnd_ = position.innerEnd;
    }

    Container* meshes_ = nullptr;
    MeshIt mesh_{};
    InnerIt inner_{};
    InnerIt innerEnd_{};
};

} // namespace wn::geo::detail
