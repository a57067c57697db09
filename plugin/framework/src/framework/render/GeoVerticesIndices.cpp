// Fan triangulation of a geometry's faces.
#include "framework/render/GeoVerticesIndices.h"

#include "utils/Lifetime.h"

namespace framework {

// Fan triangulation: a face of n corners gives n − 2 triangles that all share its first corner, so
// points 4, 5, 6, 7 give (4, 5, 6) and (4, 6, 7). Point numbers run across all meshes: offset adds
// the point counts of earlier meshes, so after a 10-point mesh the next mesh's points start at 10.
std::vector<std::uint32_t> getGeoVerticesIndices(const corvane::wn::Geo& geo)
{
    return utils::withTemporaryLifetime([&](const utils::Lifetime& meshes) {
        std::vector<std::uint32_t> indices;
        std::uint32_t offset = 0;
        const std::uint32_t meshesCount = geo.meshesCount();
        for (std::uint32_t m = 0; m < meshesCount; ++m) {
            const corvane::wn::Mesh mesh = geo.mesh(m, meshes);
            const std::uint32_t faceCount = mesh.faceCount();
            for (std::uint32_t face = 0; face < faceCount; ++face) {
                const std::uint32_t corners = mesh.faceSize(face);
                // Points and edges make no triangle.
                if (corners < 3) {
                    continue;
                }
                const std::uint32_t first = mesh.facePoint(face, 0) + offset;
                std::uint32_t previous = mesh.facePoint(face, 1) + offset;
                for (std::uint32_t k = 2; k < corners; ++k) {
                    const std::uint32_t current = mesh.facePoint(face, k) + offset;
                    indices.insert(indices.end(), {first, previous, current});
                    previous = current;
                }
            }
            offset += mesh.pointsCount();
        }
        return indices;
    });
}

} // namespace framework
