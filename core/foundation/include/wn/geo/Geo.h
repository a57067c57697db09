// A geometry: an ordered list of meshes whose points and faces are also numbered one after the
// other across all meshes (flat indices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "wn/geo/Mesh.h"
#include "wn/geo/detail/FlatMeshIterator.h"

namespace wn::geo {

// A plain value that only grows: meshes are appended, never removed. The list of meshes always ends
// with one empty mesh that is not counted; the cumulative counts are kept alongside, so flat indices
// and totals are table look-ups. Mutable access changes values in place, never counts. No operation
// checks its indices. A moved-from geometry may only be assigned to or destroyed.
class Geo {
public:
    // Points and faces of all meshes before an entry's mesh.
    struct CumulativeInfo {
        std::int32_t points = 0;
        std::int32_t faces = 0;
    };

    using Meshes = std::vector<Mesh>;

    template <class Adapter>
    using FlatIt =
        detail::FlatMeshIterator<decltype(Adapter::begin(std::declval<Mesh&>())), Adapter, Meshes::iterator, Meshes>;
    template <class Adapter>
    using ConstFlatIt = detail::FlatMeshIterator<decltype(Adapter::begin(std::declval<const Mesh&>())), Adapter,
                                                 Meshes::const_iterator, const Meshes>;

    using PointsIt = FlatIt<detail::MeshToPointsIt>;
    using ConstPointsIt = ConstFlatIt<detail::MeshToPointsIt>;
    using ConstFacesIt = ConstFlatIt<detail::MeshToFacesIt>;
    using FaceVerticesFacesIt = FlatIt<detail::MeshToFacesVerticesIt>;
    using ConstFaceVerticesFacesIt = ConstFlatIt<detail::MeshToFacesVerticesIt>;

    // An empty geometry: no meshes, points or faces.
    Geo();

    // Appends the mesh as the last mesh.
    void addMesh(Mesh mesh);

    std::size_t meshesCount() const { return meshes_.size() - 1; }
    std::size_t pointsCount() const { return widen(cumulative_.back().points); }
    std::size_t facesCount() const { return widen(cumulative_.back().faces); }

    // Mesh i; mesh(meshesCount()) is the trailing empty mesh.
    const Mesh& mesh(std::size_t i) const { return meshes_[i]; }
    Mesh& mesh(std::size_t i) { return meshes_[i]; }
    Meshes::const_iterator mBegin() const { return meshes_.cbegin(); }
    Meshes::const_iterator mEnd() const { return meshes_.cend() - 1; }

    // Points (faces) of all meshes before mesh m; for m == meshesCount() the totals.
    std::size_t cumulativePointsCount(std::size_t m) const { return widen(cumulative_[m].points); }
    std::size_t cumulativeFacesCount(std::size_t m) const { return widen(cumulative_[m].faces); }
    std::size_t flatPointIdx(std::size_t m, std::size_t p) const { return p + cumulativePointsCount(m); }

    // Flat iteration over the range that `Adapter` gives of each mesh (see detail/FlatMeshIterator.h).
    template <class Adapter>
    ConstFlatIt<Adapter> flatBegin() const
    {
        return ConstFlatIt<Adapter>::begin(meshes_);
    }
    template <class Adapter>
    ConstFlatIt<Adapter> flatEnd() const
    {
        return ConstFlatIt<Adapter>::end(meshes_);
    }
    template <class Adapter>
    FlatIt<Adapter> flatBegin()
    {
        return FlatIt<Adapter>::begin(meshes_);
    }
    template <class Adapter>
    FlatIt<Adapter> flatEnd()
    {
        return FlatIt<Adapter>::end(meshes_);
    }

    // All points of all meshes in flat order.
    ConstPointsIt pBegin() const { return flatBegin<detail::MeshToPointsIt>(); }
    ConstPointsIt pEnd() const { return flatEnd<detail::MeshToPointsIt>(); }
    PointsIt pBegin() { return flatBegin<detail::MeshToPointsIt>(); }
    PointsIt pEnd() { return flatEnd<detail::MeshToPointsIt>(); }

    // The point with flat index i.
    const glm::vec3& point(std::size_t i) const;
    // A new list of all points in flat order.
    std::vector<glm::vec3> geoVertices() const;

    // All faces of all meshes in flat order, as point-index ranges of their own mesh.
    ConstFacesIt fBegin() const { return flatBegin<detail::MeshToFacesIt>(); }
    ConstFacesIt fEnd() const { return flatEnd<detail::MeshToFacesIt>(); }

    // The face with flat index i as a face-vertex view.
    Mesh::ConstFaceVerticesView faceVertices(std::size_t i) const;
    Mesh::FaceVerticesView faceVertices(std::size_t i);

    // Multiplies every coordinate of every point by s; normals and UVs are left alone. A scale of
    // exactly 1 changes nothing.
    void applyScale(float s);

private:
    // Counts are stored as signed 32-bit values and reported sign-extended.
    static std::size_t widen(std::int32_t count) { return static_cast<std::size_t>(count); }

    Meshes meshes_;
    std::vector<CumulativeInfo> cumulative_;
};

} // namespace wn::geo
