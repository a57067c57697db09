// Patch files for tests, written from the library's coding primitives: the enciphered table block (scrambled
// counts and encoded vectors), then one mods block per patch. Tables can be given damaged on purpose.
#pragma once

#include "mw/model/Patches.h"
#include "mw/model/Secrets.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace face_testing {

// The tables of a patch file as stored, unchecked.
struct PatchFileTables {
    std::uint32_t vertexCount = 0;
    std::uint32_t patchCount = 0;
    std::vector<std::uint32_t> patchCounts; // per vertex
    std::vector<std::uint32_t> patchIndices; // every vertex's patches, one vertex after another
    std::vector<float> blendWeights; // one per patch index
    std::optional<std::vector<float>> overlapWeights; // per vertex; written only when present
};

// Tables of the given per-vertex patch lists and weights (overlap weights left out when empty).
PatchFileTables patchFileTables(std::vector<std::vector<std::uint64_t>> const& vertexPatches,
                                std::vector<std::vector<double>> const& blendWeights,
                                std::vector<float> const& overlapWeights);

// A scrambled element count, then the element block scrambled in one call.
std::string encodedVector(std::span<std::uint32_t const> values, mw::model::ScramblerConstants const& scrambler);
std::string encodedVector(std::span<float const> values, mw::model::ScramblerConstants const& scrambler);

// The plain text of the table block: the vertex and patch counts, then the encoded vectors.
std::string patchTablesText(PatchFileTables const& tables, mw::model::ScramblerConstants const& scrambler);

// A basis record: the mods block of a matrix with 3 rows per vertex and one column per argument.
std::string patchBasisBlock(Eigen::MatrixXd const& basis, mw::model::FaceSecrets const& secrets);

// The whole file: the enciphered table block, then the basis records in order.
std::string patchFileBytes(PatchFileTables const& tables, std::vector<Eigen::MatrixXd> const& bases,
                           mw::model::FaceSecrets const& secrets);

// The file of a set of patches: their tables (overlap weights of 1 when asked for) and bases.
std::string patchFileBytes(mw::model::Patches const& patches, bool withOverlapWeights,
                           mw::model::FaceSecrets const& secrets);

} // namespace face_testing
