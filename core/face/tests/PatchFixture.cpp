// Patches and pins of the patch tests.
#include "PatchFixture.h"

#include "face_testing/DataFiles.h"
#include "face_testing/RandomBasis.h"
#include "face_testing/TempFolder.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace patch_testing {

// Builds the file's tables from the per-vertex patch lists and both weight tables; the bases are
// not part of them and are passed to patchFileBytes on their own.
face_testing::PatchFileTables GridPatchData::tables() const
{
    return face_testing::patchFileTables(grid.vertexPatches, blendWeights, overlapWeights);
}

GridPatchData smallGridData()
{
    // Bases and both weight tables start empty and are filled below. The fixed seeds make every
    // call return the same data, which the tests rely on when they call smallGridData and
    // smallGridPatches separately and expect them to agree.
    GridPatchData data{face_testing::patchGrid(6, 6, 2, 2, 2), {}, {}, {}};
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> blend(0.2f, 1.0f);
    std::uniform_real_distribution<float> overlap(0.5f, 1.5f);
    // Argument count per patch index; they sum to 10, the model's argument count in the tests.
    const int argumentCounts[] = {2, 3, 2, 3};
    for (std::uint64_t p = 0; p < data.grid.patchCount; ++p) {
        // Three rows per vertex the patch holds. Each patch gets its own seed, 100 + p, so bases
        // differ between patches but repeat between calls.
        const auto rows = static_cast<Eigen::Index>(3 * patchVertices(data.grid.vertexPatches, p).size());
        data.bases.push_back(face_testing::randomBasis(rows, argumentCounts[p], 100 + static_cast<unsigned>(p)));
    }
    // Draws run in vertex order: one blend weight per entry of the vertex's patch list, in that
    // list's order, then one overlap weight. Reordering these draws changes every later value.
    for (auto const& patches : data.grid.vertexPatches) {
        data.blendWeights.emplace_back();
        for (std::size_t k = 0; k < patches.size(); ++k) {
            data.blendWeights.back().push_back(blend(random));
        }
        data.overlapWeights.push_back(overlap(random));
    }
    return data;
}

std::optional<mw::model::Patches> loadPatchBytes(std::string const& bytes, mw::model::Patches::Version version)
{
    // The folder lives until the function returns, so the file still exists while load reads it.
    face_testing::TempFolder folder;
    const auto path = folder.path() / "mf_patch_mods111.dat";
    face_testing::writeFileBytes(path, bytes);
    // An empty optional from load is passed on to the caller unchanged.
    return mw::model::Patches::load(path.string(), version, wn::utils::NoProgressCallback(),
                                    face_testing::testDataSecrets());
}

mw::model::Patches smallGridPatches()
{
    const GridPatchData data = smallGridData();
    auto patches =
        loadPatchBytes(face_testing::patchFileBytes(data.tables(), data.bases, face_testing::testDataSecrets()),
                       mw::model::Patches::Version::midPoly(mw::model::Patches::Version::TYPE_110));
    // Fails loudly here rather than handing an empty result to every fixture that needs these
    // patches.
    if (!patches) {
        throw std::runtime_error("the grid's patch file does not read back");
    }
    return std::move(*patches);
}

std::vector<std::uint64_t> patchVertices(std::vector<std::vector<std::uint64_t>> const& vertexPatches,
                                         std::uint64_t patch)
{
    // Vertices come out ascending because v ascends. Local index i owns rows 3i to 3i+2 of the
    // patch's basis.
    std::vector<std::uint64_t> vertices;
    for (std::uint64_t v = 0; v < vertexPatches.size(); ++v) {
        if (std::find(vertexPatches[v].begin(), vertexPatches[v].end(), patch) != vertexPatches[v].end()) {
            vertices.push_back(v);
        }
    }
    return vertices;
}

std::uint64_t localIndex(std::vector<std::vector<std::uint64_t>> const& vertexPatches, std::uint64_t patch,
                         std::uint64_t vertex)
{
    const std::vector<std::uint64_t> vertices = patchVertices(vertexPatches, patch);
    // A vertex the patch does not hold yields vertices.size(), one past the last local index, so
    // callers must pass a held vertex.
    return static_cast<std::uint64_t>(std::find(vertices.begin(), vertices.end(), vertex) - vertices.begin());
}

std::vector<mw::model::detail::Pin> randomPins(face_testing::PatchGrid const& grid, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    // A grid of 6 rows has cell rows 0 to 4, hence the upper bound rows - 2; columns likewise.
    std::uniform_int_distribution<std::uint32_t> row(0, grid.rows - 2);
    std::uniform_int_distribution<std::uint32_t> column(0, grid.columns - 2);
    // The lower bound 0.05 keeps every barycentric coordinate positive after the normalisation
    // below, so no pin sits on a cell edge.
    std::uniform_real_distribution<float> unit(0.05f, 1.0f);
    std::uniform_real_distribution<double> miss(-0.3, 0.3);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    // Centred over the grid at height 12, e.g. (2.5, 2.5, 12) for the 6 × 6 grid.
    const glm::dvec3 camera(0.5 * (grid.columns - 1), 0.5 * (grid.rows - 1), 12.0);
    std::vector<mw::model::detail::Pin> pins;
    for (std::size_t i = 0; i < count; ++i) {
        glm::vec3 bar(unit(random), unit(random), unit(random));
        bar /= bar.x + bar.y + bar.z;
        mw::model::detail::Pin pin;
        pin.surfacePoint = grid.cellPoint(row(random), column(random), random() % 2 == 0, bar);
        for (int j = 0; j < 3; ++j) {
            // The pin's position is the barycentric blend of the triangle's three undeformed
            // points.
            pin.position += double(bar[j]) * grid.point(pin.surfacePoint.pointIds[j]);
        }
        // Each axis is offset by up to 0.3, so the ray misses the surface point by a random
        // amount.
        const glm::dvec3 target = pin.position + glm::dvec3(miss(random), miss(random), miss(random));
        pin.origin = camera;
        // Unit length; the model refuses directions far longer than a unit.
        pin.direction = glm::normalize(target - camera);
        pin.weight = weight(random);
        pins.push_back(pin);
    }
    return pins;
}

} // namespace patch_testing
