// Geometry and mesh handles.
#include "corvane/wn/Geo.h"

#include "CheckedHandle.h"
#include "corvane/wn/Errors.h"

namespace corvane::wn {

// The handle is made by `create` inside the allocation and is deleted and checked when `lifetime`
// ends. The two hashes are stored exactly as given.
Geo::Geo(const std::function<wn_Geo*()>& create, utils::Hash topologyHash, utils::Hash geometryHash,
         const utils::Lifetime& lifetime)
    : topologyHash_(topologyHash), geometryHash_(geometryHash),
      impl_(lifetime.allocate(create, detail::deletedAndChecked(wn_Geo_delete)))
{}

std::uint32_t Geo::meshesCount() const
{
    // The count passes through the core-error check before it is narrowed to 32 bits.
    return static_cast<std::uint32_t>(toCorvaneCException(wn_Geo_meshesCount(toImplPointer())));
}

Mesh Geo::mesh(std::uint32_t index, const utils::Lifetime& lifetime) const
{
    // The mesh must come back non-null and error-free. It belongs to the `lifetime` passed here,
    // which need not be the geometry's own.
    const wn_Geo* geo = toImplPointer();
    return Mesh(
        lifetime.allocate([geo, index] { return detail::requiredHandle(wn_Geo_mesh(geo, index), wn_Mesh_delete); },
                          detail::deletedAndChecked(wn_Mesh_delete)));
}

std::uint32_t Mesh::faceCount() const
{
    return static_cast<std::uint32_t>(toCorvaneCException(wn_Mesh_facesCount(impl_.resource())));
}

std::uint32_t Mesh::pointsCount() const
{
    return static_cast<std::uint32_t>(toCorvaneCException(wn_Mesh_pointsCount(impl_.resource())));
}

std::uint32_t Mesh::faceSize(std::uint32_t face) const
{
    return static_cast<std::uint32_t>(toCorvaneCException(wn_Mesh_faceSize(impl_.resource(), face)));
}

std::uint32_t Mesh::facePoint(std::uint32_t face, std::uint32_t corner) const
{
    return toCorvaneCException(wn_Mesh_facePoint(impl_.resource(), face, corner));
}

} // namespace corvane::wn
