// Patches of the patch tests: the 6 × 6 grid in four overlapping patches of 2, 3, 2 and 3 arguments, read
// back from a patch file, and pins on its cells.
#pragma once

#include "face_testing/PatchFiles.h"
#include "face_testing/PatchGrid.h"
#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace patch_testing {

// What a patch file of the grid holds.
struct GridPatchData {
    face_testing::PatchGrid grid;
    std::vector<Eigen::MatrixXd> bases; // per patch, 3 rows per patch vertex
    std::vector<std::vector<double>> blendWeights; // per vertex, one per patch (float values)
    std::vector<float> overlapWeights; // per vertex

    face_testing::PatchFileTables tables() const;
};

// The 6 × 6 grid, patches sharing two rows and columns, random bases, blend and overlap weights.
GridPatchData smallGridData();

// The patches read back from the bytes of a patch file (the tests' secrets).
std::optional<mw::model::Patches> loadPatchBytes(std::string const& bytes, mw::model::Patches::Version version);

// smallGridData() written as a file of type 110 and read back.
mw::model::Patches smallGridPatches();

// A patch's vertices in ascending order, from the per-vertex patch lists.
std::vector<std::uint64_t> patchVertices(std::vector<std::vector<std::uint64_t>> const& vertexPatches,
                                         std::uint64_t patch);
// The vertex's position in that list.
std::uint64_t localIndex(std::vector<std::vector<std::uint64_t>> const& vertexPatches, std::uint64_t patch,
                         std::uint64_t vertex);

// `count` pins on random cells of the grid, seen from a camera above it, aiming at points up to 0.3 off
// the undeformed surface; weights in [0.5, 2].
std::vector<mw::model::detail::Pin> randomPins(face_testing::PatchGrid const& grid, std::size_t count, unsigned seed);

} // namespace patch_testing
