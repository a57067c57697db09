// Geometries and meshes. Indices are tested: a host's slip answers the neutral value instead of
// reading past the lists.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "geo/GeoHandles.h"

#include <stdexcept>
#include <string>

using namespace wn::c::detail;

namespace {

// Throws std::out_of_range unless index is below count, so valid indices run from 0 to count - 1;
// for example index 3 with count 3 fails with "The face index 3 is not below the face count 3."
void requireBelow(std::size_t index, std::size_t count, char const* what)
{
    if (index >= count)
        throw std::out_of_range(std::string("The ") + what + " index " + std::to_string(index) + " is not below the " +
                                what + " count " + std::to_string(count) + ".");
}

} // namespace

extern "C" {

WN_API wn_Geo* wn_Geo_new(void) noexcept
{
    return guarded<wn_Geo*>([] { return newHandle<wn_Geo>(); });
}

WN_API void wn_Geo_addMesh(wn_Geo* geo, const wn_Mesh* mesh) noexcept
{
    guarded<void>([&] {
        // The geo handle is resolved in its own statement before the mesh handle, so when both are
        // bad the geo's failure is the one reported.
        wn::geo::Geo& target = handle(geo).geo;
        target.addMesh(handle(mesh).mesh);
    });
}

WN_API wn_vector_wn_vec3* wn_Geo_geoVertices(const wn_Geo* geo) noexcept
{
    // The vector comes back as a new handle that the caller owns and frees with
    // wn_vector_wn_vec3_delete.
    return guarded<wn_vector_wn_vec3*>([&] { return newVec3Vector(handle(geo).geo.geoVertices()); });
}

WN_API size_t wn_Geo_meshesCount(const wn_Geo* geo) noexcept
{
    return guarded<size_t>([&] { return handle(geo).geo.meshesCount(); });
}

WN_API size_t wn_Geo_facesCount(const wn_Geo* geo) noexcept
{
    return guarded<size_t>([&] { return handle(geo).geo.facesCount(); });
}

WN_API size_t wn_Geo_pointsCount(const wn_Geo* geo) noexcept
{
    return guarded<size_t>([&] { return handle(geo).geo.pointsCount(); });
}

WN_API wn_Mesh* wn_Geo_mesh(const wn_Geo* geo, size_t index) noexcept
{
    return guarded<wn_Mesh*>([&] {
        const wn::geo::Geo& source = handle(geo).geo;
        // The mesh count is read from the same geo that is then indexed, so an index equal to the
        // count is refused before source.mesh is reached.
        requireBelow(index, source.meshesCount(), "mesh");
        // The mesh is a new handle of its own, freed with wn_Mesh_delete; deleting the geo does
        // not delete it.
        return newHandle<wn_Mesh>(source.mesh(index));
    });
}

WN_API void wn_Geo_delete(wn_Geo* geo) noexcept
{
    // Null is accepted here, as with every _delete.
    guarded<void>([&] { deleteHandle(geo); });
}

WN_API size_t wn_Mesh_facesCount(const wn_Mesh* mesh) noexcept
{
    return guarded<size_t>([&] { return handle(mesh).mesh.facesCount(); });
}

WN_API size_t wn_Mesh_pointsCount(const wn_Mesh* mesh) noexcept
{
    return guarded<size_t>([&] { return handle(mesh).mesh.pointsCount(); });
}

WN_API wn_vec3 wn_Mesh_point(const wn_Mesh* mesh, size_t index) noexcept
{
    return guarded<wn_vec3>([&] {
        const wn::geo::Mesh& m = handle(mesh).mesh;
        requireBelow(index, m.pointsCount(), "point");
        // convert turns the library's point into the C wn_vec3, field by field.
        return convert(m.point(index));
    });
}

WN_API size_t wn_Mesh_faceSize(const wn_Mesh* mesh, size_t face) noexcept
{
    return guarded<size_t>([&] {
        const wn::geo::Mesh& m = handle(mesh).mesh;
        // A face index past the list fails here, before faceSize could read outside it.
        requireBelow(face, m.facesCount(), "face");
        return m.faceSize(face);
    });
}

WN_API uint32_t wn_Mesh_facePoint(const wn_Mesh* mesh, size_t face, size_t corner) noexcept
{
    return guarded<uint32_t>([&] {
        const wn::geo::Mesh& m = handle(mesh).mesh;
        requireBelow(face, m.facesCount(), "face");
        // The face must be checked first, because the corner's bound is that face's own size: a
        // face of 4 corners takes corners 0 to 3, and a triangle only 0 to 2.
        requireBelow(corner, m.faceSize(face), "corner");
        return m.facePoint(face, corner);
    });
}

WN_API void wn_Mesh_delete(wn_Mesh* mesh) noexcept
{
    // The mesh handle is deleted without touching the geo it was taken from.
    guarded<void>([&] { deleteHandle(mesh); });
}

} // extern "C"
