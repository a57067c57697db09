// Patch files: one enciphered block with the patch tables (scrambled counts and encoded vectors), then one
// mods block per patch. Every count is bounded by the bytes present before anything is allocated.
#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelReach.h"
#include "mw/model/ModsCompression.h"
#include "mw/model/Patches.h"
#include "mw/model/Scrambler.h"
#include "wn/Exceptions.h"
#include "wn/utils/LittleEndian.h"

#include <istream>
#include <string_view>

namespace mw::model {
namespace {

// The plain text of the enciphered block, read front to back.
class PlainTables {
public:
    PlainTables(std::string_view bytes, ScramblerConstants const& scrambler) : bytes(bytes), scrambler(scrambler) {}

    std::optional<std::uint32_t> word()
    {
        std::string block;
        if (!take(1, block)) {
            return std::nullopt;
        }
        return wn::utils::loadLittleEndian<std::uint32_t>(block.data());
    }

    // An encoded vector: a scrambled element count, then the element block scrambled in one call.
    template <class T>
    std::optional<std::vector<T>> encodedVector()
    {
        static_assert(sizeof(T) == 4);
        const std::optional<std::uint32_t> count = word();
        std::string block;
        if (!count || !take(*count, block)) {
            return std::nullopt;
        }
        std::vector<T> values(*count);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = wn::utils::loadLittleEndian<T>(block.data() + 4 * i);
        }
        return values;
    }

private:
    // `words` unscrambled 32-bit words, when the text still holds them.
    bool take(std::uint64_t words, std::string& out)
    {
        if (words > (bytes.size() - position) / 4) {
            return false;
        }
        out.assign(bytes.substr(position, 4 * words));
        position += out.size();
        encodeModel(out.data(), out.size(), scrambler);
        return true;
    }

    std::string_view bytes;
    ScramblerConstants const& scrambler;
    std::size_t position = 0;
};

// The tables of the enciphered block, as stored.
struct StoredTables {
    std::uint32_t vertexCount = 0;
    std::uint32_t patchCount = 0;
    std::vector<std::uint32_t> patchCounts;
    std::vector<std::uint32_t> indices;
    std::vector<float> blendWeights;
    std::optional<std::vector<float>> overlapWeights;
};

// Reads the tables, reporting progress after each of the four vectors; nothing when the text ends early.
std::optional<StoredTables> readStoredTables(PlainTables& plain, bool withOverlapWeights,
                                             wn::utils::ProgressCallback const& progress)
{
    StoredTables tables;
    const auto vertexCount = plain.word();
    const auto patchCount = plain.word();
    auto patchCounts = plain.encodedVector<std::uint32_t>();
    if (!vertexCount || !patchCount || !patchCounts) {
        return std::nullopt;
    }
    tables.vertexCount = *vertexCount;
    tables.patchCount = *patchCount;
    tables.patchCounts = std::move(*patchCounts);
    progress.setProgressAndCheckAbort(0.2);
    auto indices = plain.encodedVector<std::uint32_t>();
    if (!indices) {
        return std::nullopt;
    }
    tables.indices = std::move(*indices);
    progress.setProgressAndCheckAbort(0.4);
    auto blendWeights = plain.encodedVector<float>();
    if (!blendWeights) {
        return std::nullopt;
    }
    tables.blendWeights = std::move(*blendWeights);
    progress.setProgressAndCheckAbort(0.6);
    if (withOverlapWeights) {
        tables.overlapWeights = plain.encodedVector<float>();
        if (!tables.overlapWeights) {
            return std::nullopt;
        }
    }
    progress.setProgressAndCheckAbort(0.8);
    return tables;
}

// The vertex count of every patch, when the tables describe one set of patches: one patch count per vertex,
// within Patches::overlapsWithinBounds, adding up to the index and blend-weight vectors, every index
// below the patch count and strictly ascending within its vertex, overlap weights (if any) one per vertex,
// every weight finite. A patch without vertices is left to its basis record, which cannot be empty.
std::optional<std::vector<std::uint64_t>> patchSizes(StoredTables const& tables)
{
    if (tables.patchCounts.size() != tables.vertexCount || tables.blendWeights.size() != tables.indices.size() ||
        (tables.overlapWeights && tables.overlapWeights->size() != tables.vertexCount) ||
        tables.patchCount > tables.indices.size()) {
        return std::nullopt;
    }
    if (!allFinite(tables.blendWeights) || (tables.overlapWeights && !allFinite(*tables.overlapWeights))) {
        return std::nullopt;
    }
    const std::vector<std::uint64_t> patchesPerVertex(tables.patchCounts.begin(), tables.patchCounts.end());
    if (!Patches::overlapsWithinBounds(patchesPerVertex)) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (const std::uint32_t count : tables.patchCounts) {
        total += count;
    }
    if (total != tables.indices.size()) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> sizes(tables.patchCount, 0);
    std::size_t next = 0;
    for (const std::uint32_t count : tables.patchCounts) {
        for (std::uint32_t k = 0; k < count; ++k, ++next) {
            const std::uint32_t patch = tables.indices[next];
            if (patch >= tables.patchCount || (k > 0 && patch <= tables.indices[next - 1])) {
                return std::nullopt;
            }
            ++sizes[patch];
        }
    }
    return sizes;
}

} // namespace

std::optional<Patches> Patches::load(std::filesystem::path const& path, Version version,
                                     wn::utils::ProgressCallback const& progress, FaceSecrets const& secrets)
{
    std::optional<Patches> result;
    readDataFile(path, [&](std::istream& in) {
        // The structural failures of the blocks (a file that ends early, sizes no block can hold) mean no
        // value; deciphering and decompressing errors pass.
        try {
            const std::string plainText = readEncrypted(in, secrets);
            PlainTables plain(plainText, secrets.scrambler);
            const auto stored = readStoredTables(plain, version.type >= Version::TYPE_110, progress);
            const auto sizes = stored ? patchSizes(*stored) : std::nullopt;
            if (!sizes) {
                return;
            }

            Tables tables;
            // Each record must hold its patch's vertices, refused before it is decoded otherwise.
            for (const std::uint64_t size : *sizes) {
                tables.patchMods.emplace_back(in, FieldSize{static_cast<std::uint32_t>(size), std::nullopt}, secrets);
            }
            progress.setProgressAndCheckAbort(1.0);
            if (!in) {
                return;
            }

            tables.vertexPatches.resize(stored->vertexCount);
            tables.vertexWeights.resize(stored->vertexCount);
            std::size_t next = 0;
            for (std::size_t v = 0; v < stored->vertexCount; ++v) {
                for (std::uint32_t k = 0; k < stored->patchCounts[v]; ++k, ++next) {
                    tables.vertexPatches[v].push_back(stored->indices[next]);
                    tables.vertexWeights[v].push_back(stored->blendWeights[next]);
                }
            }
            tables.overlapWeights = stored->overlapWeights.value_or(std::vector<float>(stored->vertexCount, 1.0f));
            result = Patches(version, std::move(tables));
        } catch (wn::exceptions::ModelLoadingException const&) {
            result.reset();
        }
    });
    if (result) {
        requireFiniteReach(result->reach(), path, "patch file");
    }
    return result;
}

} // namespace mw::model
