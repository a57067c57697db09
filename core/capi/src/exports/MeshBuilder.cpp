// Building meshes from points and faces. Faces are checked when the mesh is handed out, so no mesh
// of this interface has a corner beyond its points.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "geo/GeoHandles.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace wn::c::detail;

namespace {

void requireCornersWithinPoints(wn::geo::Mesh const& mesh)
{
    for (std::size_t f = 0; f < mesh.facesCount(); ++f)
        for (const std::uint32_t point : mesh.face(f))
            if (point >= mesh.pointsCount())
                throw std::out_of_range("Face " + std::to_string(f) + " has the point index " + std::to_string(point) +
                                        ", not below the point count " + std::to_string(mesh.pointsCount()) + ".");
}

} // namespace

extern "C" {

WN_API wn_MeshBuilder* wn_MeshBuilder_new(void) noexcept
{
    return guarded<wn_MeshBuilder*>([] { return newHandle<wn_MeshBuilder>(); });
}

WN_API void wn_MeshBuilder_addPoint(wn_MeshBuilder* builder, wn_vec3 point) noexcept
{
    guarded<void>([&] { handle(builder).builder.addPoint(convert(point)); });
}

WN_API void wn_MeshBuilder_addFace(wn_MeshBuilder* builder, const int* pointIndices, size_t count) noexcept
{
    guarded<void>([&] {
        wn::geo::MeshBuilder& b = handle(builder).builder;
        if (count != 0)
            nonNull(pointIndices, "pointIndices");
        for (std::size_t c = 0; c < count; ++c)
            if (pointIndices[c] < 0)
                throw std::invalid_argument("Corner " + std::to_string(c) + " has the negative point index " +
                                            std::to_string(pointIndices[c]) + ".");
        const std::vector<std::uint32_t> corners(pointIndices, pointIndices + count);
        b.addFace(corners.begin(), corners.end());
    });
}

// The builder is emptied first: a mesh that fails the check leaves it empty too.
WN_API wn_Mesh* wn_MeshBuilder_mesh(wn_MeshBuilder* builder) noexcept
{
    return guarded<wn_Mesh*>([&] {
        wn::geo::Mesh mesh = handle(builder).builder.mesh();
        requireCornersWithinPoints(mesh);
        return newHandle<wn_Mesh>(std::move(mesh));
    });
}

WN_API void wn_MeshBuilder_delete(wn_MeshBuilder* builder) noexcept
{
    guarded<void>([&] { deleteHandle(builder); });
}

} // extern "C"
