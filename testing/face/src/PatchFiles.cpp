// Patch files written from the library's coding primitives.
#include "face_testing/PatchFiles.h"

#include "face_testing/DataFiles.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/Scrambler.h"
#include "wn/utils/LittleEndian.h"

namespace face_testing {
namespace {

// Writes the element count as one scrambled word, then the elements as 4-byte little-endian values
// in one block that encodeModel transforms in place; T must therefore be a 4-byte type.
template <class T>
std::string encodedElements(std::span<T const> values, mw::model::ScramblerConstants const& scrambler)
{
    std::string out;
    mw::model::appendScrambledWord(out, static_cast<std::uint32_t>(values.size()), scrambler);
    // The block is zero-filled at its full size first so each store has room for its 4 bytes.
    std::string block(4 * values.size(), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        wn::utils::storeLittleEndian(block.data() + 4 * i, values[i]);
    }
    mw::model::encodeModel(block.data(), block.size(), scrambler);
    return out + block;
}

} // namespace

// Flattens per-vertex patch lists into parallel arrays; blendWeights must have the same shape as
// vertexPatches. For example, {{0}, {0, 2}} gives patchCounts [1, 2], patchIndices [0, 0, 2] and
// patchCount 3, which is the largest index plus one.
PatchFileTables patchFileTables(std::vector<std::vector<std::uint64_t>> const& vertexPatches,
                                std::vector<std::vector<double>> const& blendWeights,
                                std::vector<float> const& overlapWeights)
{
    PatchFileTables tables;
    tables.vertexCount = static_cast<std::uint32_t>(vertexPatches.size());
    for (std::size_t v = 0; v < vertexPatches.size(); ++v) {
        tables.patchCounts.push_back(static_cast<std::uint32_t>(vertexPatches[v].size()));
        for (std::size_t k = 0; k < vertexPatches[v].size(); ++k) {
            tables.patchIndices.push_back(static_cast<std::uint32_t>(vertexPatches[v][k]));
            tables.blendWeights.push_back(static_cast<float>(blendWeights[v][k]));
            tables.patchCount = std::max(tables.patchCount, tables.patchIndices.back() + 1);
        }
    }
    // An empty vector leaves the optional unset, so the table text has no overlap weight vector.
    if (!overlapWeights.empty()) {
        tables.overlapWeights = overlapWeights;
    }
    return tables;
}

// The two overloads fix the element type for the shared template.
std::string encodedVector(std::span<std::uint32_t const> values, mw::model::ScramblerConstants const& scrambler)
{
    return encodedElements(values, scrambler);
}

std::string encodedVector(std::span<float const> values, mw::model::ScramblerConstants const& scrambler)
{
    return encodedElements(values, scrambler);
}

// Field order: vertex count, patch count, patch counts, patch indices, blend weights, then overlap
// weights only when present.
std::string patchTablesText(PatchFileTables const& tables, mw::model::ScramblerConstants const& scrambler)
{
    std::string text;
    mw::model::appendScrambledWord(text, tables.vertexCount, scrambler);
    mw::model::appendScrambledWord(text, tables.patchCount, scrambler);
    text += encodedVector(std::span<std::uint32_t const>(tables.patchCounts), scrambler);
    text += encodedVector(std::span<std::uint32_t const>(tables.patchIndices), scrambler);
    text += encodedVector(std::span<float const>(tables.blendWeights), scrambler);
    if (tables.overlapWeights) {
        text += encodedVector(std::span<float const>(*tables.overlapWeights), scrambler);
    }
    return text;
}

// Basis rows hold x, y, z of vertex v at 3v, 3v+1 and 3v+2, and columns are the mods; values are
// laid out by vertex, then mod, then coordinate. Integer division drops trailing rows if the row
// count is not a multiple of 3.
std::string patchBasisBlock(Eigen::MatrixXd const& basis, mw::model::FaceSecrets const& secrets)
{
    mw::model::ModsField field;
    field.vertices = static_cast<std::uint32_t>(basis.rows() / 3);
    field.modsPerVertex = static_cast<std::uint32_t>(basis.cols());
    for (Eigen::Index v = 0; v < field.vertices; ++v) {
        for (Eigen::Index j = 0; j < basis.cols(); ++j) {
            for (Eigen::Index c = 0; c < 3; ++c) {
                field.values.push_back(static_cast<float>(basis(3 * v + c, j)));
            }
        }
    }
    return mw::model::modsBlock(field, secrets);
}

std::string patchFileBytes(PatchFileTables const& tables, std::vector<Eigen::MatrixXd> const& bases,
                           mw::model::FaceSecrets const& secrets)
{
    // The tables form one encrypted block, followed by one mods block per basis in the given
    // order.
    std::string bytes = encryptedBlock(patchTablesText(tables, secrets.scrambler), secrets);
    for (Eigen::MatrixXd const& basis : bases) {
        bytes += patchBasisBlock(basis, secrets);
    }
    return bytes;
}

// Rebuilds the tables and bases from a Patches object; with withOverlapWeights each vertex gets
// overlap weight 1.0, otherwise the vector is empty and omitted.
std::string patchFileBytes(mw::model::Patches const& patches, bool withOverlapWeights,
                           mw::model::FaceSecrets const& secrets)
{
    std::vector<std::vector<std::uint64_t>> vertexPatches;
    for (auto const& locals : patches.vertexToLocal()) {
        vertexPatches.emplace_back();
        for (auto const& local : locals) {
            vertexPatches.back().push_back(local.patch);
        }
    }
    std::vector<Eigen::MatrixXd> bases;
    for (mw::model::Mods const& mods : patches.patchMods()) {
        bases.push_back(mods.matrix());
    }
    const std::vector<float> overlapWeights(withOverlapWeights ? patches.verticesCount() : 0, 1.0f);
    return patchFileBytes(patchFileTables(vertexPatches, patches.vertexWeights(), overlapWeights), bases, secrets);
}

} // namespace face_testing
