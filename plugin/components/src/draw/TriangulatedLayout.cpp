// The face-to-corner layout of a topology and the highlight flags of the surface mask.
#include "components/draw/TriangulatedLayout.h"

#include "utils/Lifetime.h"

namespace components::draw {

// Maps each face, by its index across all meshes, to its corner positions in a flat triangle list.
// A face of n corners takes 3(n - 2) consecutive positions. For example, a quad reached at next =
// 6 gets positions 6..11, and next becomes 12. Faces of two or fewer corners get no entry and take
// no positions.
TriangulatedLayout buildTriangulatedLayout(const corvane::wn::Geo& geo)
{
    return utils::withTemporaryLifetime([&](const utils::Lifetime& meshes) {
        TriangulatedLayout layout;
        std::uint32_t next = 0;
        std::uint32_t faceBase = 0;
        const std::uint32_t meshCount = geo.meshesCount();
        for (std::uint32_t m = 0; m < meshCount; ++m) {
            const corvane::wn::Mesh mesh = geo.mesh(m, meshes);
            const std::uint32_t faces = mesh.faceCount();
            for (std::uint32_t face = 0; face < faces; ++face) {
                const std::uint32_t corners = mesh.faceSize(face);
                if (corners <= 2) {
                    continue;
                }
                const std::uint32_t end = next + 3 * corners - 6; // three corners for each of n - 2 triangles
                // Face keys continue across meshes: if mesh 0 has 10 faces, face 0 of mesh 1 is
                // keyed 10.
                std::vector<std::uint32_t>& positions = layout.indices[faceBase + face];
                for (std::uint32_t k = next; k < end; ++k) {
                    positions.push_back(k);
                }
                next = end;
            }
            faceBase += faces;
        }
        layout.verticesCount = static_cast<std::int32_t>(next);
        return layout;
    });
}

utils::ClearingCache<utils::Hash, std::shared_ptr<const TriangulatedLayout>>& surfaceMaskIndexCache()
{
    // The cache is allocated once and never deleted, so it stays usable for the rest of the
    // process.
    static auto* const cache = new utils::ClearingCache<utils::Hash, std::shared_ptr<const TriangulatedLayout>>(10);
    return *cache;
}

std::vector<float> getSurfaceMaskColors(const corvane::wn::Geo& geo, const std::unordered_set<std::int32_t>& ignoredFaces)
{
    const std::shared_ptr<const TriangulatedLayout> cached =
        surfaceMaskIndexCache().getOrLoad(geo.topologyHash(), [&](const utils::Lifetime&) {
            return std::make_shared<const TriangulatedLayout>(buildTriangulatedLayout(geo));
        });
    const TriangulatedLayout& layout = *cached;
    // Ignored faces that have no entry in the layout are skipped. This covers degenerate faces and
    // indices outside the mesh, including negative ones, which the cast turns into large values.
    std::vector<float> flags(static_cast<std::size_t>(layout.verticesCount), 0.0f);
    for (const std::int32_t face : ignoredFaces) {
        const auto found = layout.indices.find(static_cast<std::uint32_t>(face));
        if (found == layout.indices.end()) {
            continue;
        }
        for (const std::uint32_t position : found->second) {
            flags[position] = 1.0f;
        }
    }
    return flags;
}

} // namespace components::draw
