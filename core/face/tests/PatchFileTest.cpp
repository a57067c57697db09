// Patch files: their layout, reading them back, progress, and damaged or hostile files.
#include "PatchFixture.h"
#include "face_testing/DataFiles.h"
#include "face_testing/PatchFiles.h"
#include "face_testing/RecordingProgress.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelReach.h"
#include "mw/model/Patches.h"
#include "wn/Exceptions.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

namespace {

using face_testing::PatchFileTables;
using face_testing::testDataSecrets;
using mw::model::Patches;

const Patches::Version TYPE_110 = Patches::Version::midPoly(Patches::Version::TYPE_110);
const Patches::Version TYPE_100 = Patches::Version::highPoly(Patches::Version::TYPE_100);

std::string gridFileBytes(PatchFileTables const& tables, std::vector<Eigen::MatrixXd> const& bases)
{
    // Every file in these tests is enciphered with the test secrets, so the loads below must use
    // the same secrets.
    return face_testing::patchFileBytes(tables, bases, testDataSecrets());
}

// The first `rows` rows of the basis, rows beyond it filled with 0.5.
Eigen::MatrixXd withRows(Eigen::MatrixXd const& basis, Eigen::Index rows)
{
    // Rows past the source are filled with 0.5 and extra rows are cut off. For example, a 9-row
    // basis asked for 12 rows gains three rows of 0.5. This keeps the record sizes in step with
    // the tables that a case changes.
    Eigen::MatrixXd result = Eigen::MatrixXd::Constant(rows, basis.cols(), 0.5);
    const Eigen::Index kept = std::min(rows, basis.rows());
    result.topRows(kept) = basis.topRows(kept);
    return result;
}

TEST(PatchFile, TheTableBlockHoldsScrambledCountsAndVectorsScrambledInOneCall)
{
    const auto data = patch_testing::smallGridData();
    const PatchFileTables tables = data.tables();
    const std::string bytes = gridFileBytes(tables, data.bases);
    auto const& secrets = testDataSecrets();

    // The file starts with a scrambled 4-byte word giving the length of the table cipher text that
    // follows it.
    const std::uint32_t cipherLength = face_testing::unscrambledWord(bytes.substr(0, 4), secrets.scrambler);
    const std::string plain = face_testing::blowfishDecipher(bytes.substr(4, cipherLength), secrets.dataFiles);
    // The generator states that scramble the words of one call.
    auto const& lcg = secrets.scrambler;
    // state(n) is the generator after n steps from the seed (s ← multiplier·s + addend, wrapping
    // at 2^32).
    const auto state = [&](std::size_t word) {
        std::uint32_t s = lcg.seed;
        for (std::size_t i = 0; i < word; ++i) {
            s = lcg.multiplier * s + lcg.addend;
        }
        return s;
    };
    const auto word = [&](std::size_t offset) {
        return face_testing::unscrambledWord(plain.substr(offset, 4), {0, 0, 0});
    };

    // Each scrambled call starts again at the seed, so a lone count uses state(0), and element k
    // of a vector uses state(k) after its length word is scrambled with state(0). The first two
    // words are the vertex count, 36, and the patch count, 4.
    EXPECT_EQ(word(0) ^ state(0), 36u);
    EXPECT_EQ(word(4) ^ state(0), 4u);
    EXPECT_EQ(word(8) ^ state(0), 36u); // patch counts: one per vertex
    for (std::size_t v = 0; v < 36; ++v) {
        EXPECT_EQ(word(12 + 4 * v) ^ state(v), tables.patchCounts[v]) << v;
    }
    // The offset is 12 header bytes plus 36 four-byte counts, which is 156.
    std::size_t at = 12 + 4 * 36;
    EXPECT_EQ(word(at) ^ state(0), tables.patchIndices.size());
    // This skips the indices' length word and the indices themselves.
    at += 4 + 4 * tables.patchIndices.size();
    EXPECT_EQ(word(at) ^ state(0), tables.blendWeights.size());
    // The length word is at `at` and the first weight at at+4, so the second weight is at at+8 and
    // is scrambled with state(1); its bits are read back as a float.
    const std::uint32_t secondWeight = word(at + 8) ^ state(1);
    EXPECT_EQ(std::bit_cast<float>(secondWeight), tables.blendWeights[1]);
    at += 4 + 4 * tables.blendWeights.size();
    EXPECT_EQ(word(at) ^ state(0), 36u); // overlap weights
    // The plain text ends exactly after 36 overlap weights, with nothing left over.
    EXPECT_EQ(plain.size(), at + 4 + 4 * 36);

    // Then one mods block per patch, straight after the cipher text.
    std::istringstream records(bytes.substr(4 + cipherLength));
    for (Eigen::MatrixXd const& basis : data.bases) {
        // Each record is read with its vertex count, which is rows / 3, and no mods count, so the
        // column count comes from the record itself.
        const mw::model::Mods mods(records, {static_cast<std::uint32_t>(basis.rows() / 3), std::nullopt}, secrets);
        EXPECT_EQ(mods.matrix().rows(), basis.rows());
        // Values are stored with less precision than double, so the test compares with a
        // tolerance.
        EXPECT_LT((mods.matrix() - basis).cwiseAbs().maxCoeff(), 1e-4);
    }
    // Four records use up the rest of the file exactly.
    EXPECT_EQ(records.peek(), std::char_traits<char>::eof());
}

TEST(PatchFile, ReadsBackTheTablesAndBasesItWasWritten)
{
    const auto data = patch_testing::smallGridData();
    const face_testing::RecordingProgress progress(true);
    face_testing::TempFolder folder;
    const auto path = folder.path() / "mf_patch_mods111.dat";
    face_testing::writeFileBytes(path, gridFileBytes(data.tables(), data.bases));

    const auto patches = Patches::load(path.string(), TYPE_110, progress, testDataSecrets());
    ASSERT_TRUE(patches);
    // Every step reported, and the abort answers ignored.
    EXPECT_EQ(progress.values(), (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
    EXPECT_EQ(patches->version(), TYPE_110);
    ASSERT_EQ(patches->patchesCount(), 4u);
    for (std::size_t p = 0; p < 4; ++p) {
        ASSERT_EQ(patches->patchMods()[p].matrix().rows(), data.bases[p].rows());
        ASSERT_EQ(patches->patchMods()[p].matrix().cols(), data.bases[p].cols());
        EXPECT_LT((patches->patchMods()[p].matrix() - data.bases[p]).cwiseAbs().maxCoeff(), 1e-4);
    }
    // Each offset adds the previous patch's column count, so bases 0, 1 and 2 have 2, 3 and 2
    // columns.
    EXPECT_EQ(patches->argOffsets(), (std::vector<std::uint64_t>{0, 2, 5, 7}));
    EXPECT_EQ(patches->vertexWeights(), data.blendWeights);
    for (std::uint64_t v = 0; v < 36; ++v) {
        // Each vertex lists its patches in the same order as the grid's lists.
        ASSERT_EQ(patches->vertexToLocal()[v].size(), data.grid.vertexPatches[v].size());
        for (std::size_t k = 0; k < data.grid.vertexPatches[v].size(); ++k) {
            EXPECT_EQ(patches->vertexToLocal()[v][k].patch, data.grid.vertexPatches[v][k]);
        }
    }
}

TEST(PatchFile, OnlyTypesFromHundredTenStoreOverlapWeights)
{
    const auto data = patch_testing::smallGridData();
    PatchFileTables tables = data.tables();
    // With the overlap weights dropped, the table block ends after the blend weights.
    tables.overlapWeights.reset();
    const std::string withoutWeights = gridFileBytes(tables, data.bases);

    const auto typeHundred = patch_testing::loadPatchBytes(withoutWeights, TYPE_100);
    ASSERT_TRUE(typeHundred);
    ASSERT_FALSE(typeHundred->overlappings().empty());
    for (auto const& overlapping : typeHundred->overlappings()) {
        // Type 100 gives every overlap weight 1.0.
        EXPECT_EQ(overlapping.weights, std::vector<double>(overlapping.weights.size(), 1.0));
    }
    // Read as type 110, the table block ends before its overlap weights.
    EXPECT_FALSE(patch_testing::loadPatchBytes(withoutWeights, TYPE_110));
}

TEST(PatchFile, DamagedOrHostileFilesGiveNoValue)
{
    const auto data = patch_testing::smallGridData();
    // Vertex 2 (row 0, column 2) lies in patches 0 and 1; its indices start after those of vertices 0, 1.
    const std::size_t vertexTwo = data.grid.vertexPatches[0].size() + data.grid.vertexPatches[1].size();
    // This guards the cases below, which assume vertex 2 lies in patches 0 and 1.
    ASSERT_EQ(data.grid.vertexPatches[2], (std::vector<std::uint64_t>{0, 1}));

    using Change = std::function<void(PatchFileTables&, std::vector<Eigen::MatrixXd>&)>;
    struct Case {
        char const* name;
        Change change;
        bool aboutOverlapWeights = false;
    };
    const Case cases[] = {
        {"patch index not below the patch count",
         [](auto& t, auto& b) {
             // The indices still name patch 3 while the count says 3. One basis is dropped so that
             // only the index is at fault.
             t.patchCount = 3;
             b.pop_back();
         }},
        {"indices of a vertex descending",
         [&](auto& t, auto&) { std::swap(t.patchIndices[vertexTwo], t.patchIndices[vertexTwo + 1]); }},
        {"an index twice for a vertex",
         [&](auto& t, auto& b) {
             // Vertex 2 would be in patch 0 twice and not in patch 1; the records say so.
             t.patchIndices[vertexTwo + 1] = 0;
             // Patch 0 gains one vertex's three rows and patch 1 loses three, so the records agree
             // with the changed index and only the repeat is wrong.
             b[0] = withRows(b[0], b[0].rows() + 3);
             b[1] = withRows(b[1], b[1].rows() - 3);
         }},
        {"patch counts adding up to fewer than the indices",
         [](auto& t, auto& b) {
             // Vertex 35 would be in no patch, and patch 3 one vertex smaller.
             t.patchCounts[35] = 0;
             // Patch 3 loses the three rows of vertex 35, so the records match the shortened
             // counts.
             b[3] = withRows(b[3], b[3].rows() - 3);
         }},
        {"vertex count above the patch counts", [](auto& t, auto&) { t.vertexCount += 1; }},
        {"blend weights fewer than indices", [](auto& t, auto&) { t.blendWeights.pop_back(); }},
        {"overlap weights not one per vertex", [](auto& t, auto&) { t.overlapWeights->pop_back(); }, true},
        {"a blend weight that is NaN",
         [&](auto& t, auto&) { t.blendWeights[vertexTwo] = std::numeric_limits<float>::quiet_NaN(); }},
        {"a blend weight that is infinite",
         [&](auto& t, auto&) { t.blendWeights[vertexTwo] = std::numeric_limits<float>::infinity(); }},
        {"an overlap weight that is infinite",
         [](auto& t, auto&) { (*t.overlapWeights)[2] = -std::numeric_limits<float>::infinity(); }, true},
        {"basis record with a vertex too many", [](auto&, auto& b) { b[1] = withRows(b[1], b[1].rows() + 3); }},
        {"basis record missing", [](auto&, auto& b) { b.pop_back(); }},
        {"patch without vertices", [](auto& t, auto&) { t.patchCount = 5; }},
        {"patch count 2^32 - 1", [](auto& t, auto&) { t.patchCount = std::numeric_limits<std::uint32_t>::max(); }},
        {"vertex count 2^32 - 1", [](auto& t, auto&) { t.vertexCount = std::numeric_limits<std::uint32_t>::max(); }},
    };
    // Every case runs against both types. Type 100 files carry no overlap weights, so cases about
    // them are skipped and the weights are dropped from the rest.
    for (const Patches::Version version : {TYPE_110, TYPE_100}) {
        for (Case const& c : cases) {
            PatchFileTables tables = data.tables();
            if (version == TYPE_100) {
                if (c.aboutOverlapWeights) {
                    continue;
                }
                tables.overlapWeights.reset();
            }
            std::vector<Eigen::MatrixXd> bases = data.bases;
            c.change(tables, bases);
            // A falsy result means the file was refused.
            EXPECT_FALSE(patch_testing::loadPatchBytes(gridFileBytes(tables, bases), version))
                << c.name << ", type " << version.type;
        }
    }

    auto const& scrambler = testDataSecrets().scrambler;
    std::string hugeCount;
    mw::model::appendScrambledWord(hugeCount, 36, scrambler);
    mw::model::appendScrambledWord(hugeCount, 4, scrambler);
    // The third word claims 2^32 − 1 patch counts, but only 16 bytes follow.
    mw::model::appendScrambledWord(hugeCount, std::numeric_limits<std::uint32_t>::max(), scrambler);
    hugeCount += "only a few bytes";
    const std::string whole = gridFileBytes(data.tables(), data.bases);
    // The cases are: the huge-count block followed by the last 100 bytes of a whole file; a whole
    // file missing its last byte; its first 20 bytes; and no bytes at all.
    const std::string damagedBytes[] = {
        face_testing::encryptedBlock(hugeCount, testDataSecrets()) + whole.substr(whole.size() - 100),
        whole.substr(0, whole.size() - 1),
        whole.substr(0, 20),
        "",
    };
    for (std::string const& bytes : damagedBytes) {
        EXPECT_FALSE(patch_testing::loadPatchBytes(bytes, TYPE_110)) << bytes.size() << " bytes";
    }
}

// The x row of vertex 2 in its two patches, in units of the limit, and its two blend weights: the vertex's
// offset reaches (w0·Σ|row 0| + |w1|·Σ|row 1|) / |w0 + w1| at the arguments' signs that add up, and each
// patch's own prediction Σ|row| at most. Everything else is the grid's (values within 1).
TEST(PatchFile, PatchesAreReadOnlyWhileTheirOffsetsStayWithinTheLimitOverTheArgumentsRange)
{
    const auto data = patch_testing::smallGridData();
    const std::size_t vertexTwo = data.grid.vertexPatches[0].size() + data.grid.vertexPatches[1].size();
    ASSERT_EQ(data.grid.vertexPatches[2], (std::vector<std::uint64_t>{0, 1}));
    struct Case {
        char const* name;
        Eigen::Vector2d first;
        Eigen::Vector3d second;
        float secondWeight;
        double reach;
    };
    // Case 1: rows summing to 0.3 and 0.2, with weights 1 and −0.5, reach (0.3+0.1)/0.5 = 0.8.
    // Case 2, with −0.6, reaches 0.42/0.4 = 1.05. Case 3 averages to 0.75, but patch 0 alone
    // reaches 1.5.
    const Case cases[] = {
        {"weights that cancel in part", {0.2, -0.1}, {0.1, 0.05, -0.05}, -0.5f, (0.3 + 0.5 * 0.2) / 0.5},
        {"weights that cancel further", {0.2, -0.1}, {0.1, 0.05, -0.05}, -0.6f, (0.3 + 0.6 * 0.2) / 0.4},
        {"one patch past the limit, averaged within", {1.5, 0.0}, {0.0, 0.0, 0.0}, 1.0f, 1.5},
    };
    // The reach in each case is measured in units of this limit.
    const double limit = mw::model::MAX_PART_COORDINATE;
    const face_testing::TempFolder folder;
    const auto file = folder.path() / "mf_patch_mods111.dat";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PatchFileTables tables = data.tables();
        // Vertex 2's two blend weights are set so that the reach formula above applies.
        tables.blendWeights[vertexTwo] = 1.0f;
        tables.blendWeights[vertexTwo + 1] = c.secondWeight;
        std::vector<Eigen::MatrixXd> bases = data.bases;
        // This gives the row of vertex 2's x coordinate in a patch's basis, three rows per local
        // vertex.
        const auto xRow = [&](std::uint64_t patch) {
            return 3 * static_cast<Eigen::Index>(patch_testing::localIndex(data.grid.vertexPatches, patch, 2));
        };
        // Patch 0 has 2 columns and patch 1 has 3, which matches the argument offsets 0, 2, 5.
        bases[0].row(xRow(0)) = limit * c.first.transpose();
        bases[1].row(xRow(1)) = limit * c.second.transpose();
        face_testing::writeFileBytes(file, gridFileBytes(tables, bases));
        const auto load = [&] {
            return Patches::load(file, TYPE_110, wn::utils::NoProgressCallback(), testDataSecrets());
        };
        // Any reach above 1 must make the load throw, with the file's path in the message.
        if (c.reach > 1.0) {
            EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>(load),
                      "patch file holds values too large to stay finite: \"" + file.string() + "\"");
            continue;
        }
        const std::optional<Patches> patches = load();
        ASSERT_TRUE(patches);
        // Every corner of the two patches' arguments, the others' at 0.
        double largest = 0.0;
        std::vector<double> args(patches->argsCount(), 0.0);
        // There are 32 = 2^5 corners, covering all sign choices for the 5 arguments of patches 0
        // and 1.
        for (unsigned corner = 0; corner < 32; ++corner) {
            for (unsigned a = 0; a < 5; ++a) {
                // Bit a of the corner picks −1 or +1 for argument a.
                args[a] = corner & (1u << a) ? 1.0 : -1.0;
            }
            largest = std::max(largest, std::abs(patches->getVertexOffset(2, args).x));
        }
        // The largest offset over the corners must come to reach × limit, within 1.0.
        EXPECT_NEAR(largest, c.reach * limit, 1.0);
    }
}

// Every two patches of a vertex are paired: a vertex in k patches costs k(k-1)/2 overlap entries, so a
// small file naming vertices in thousands of patches would take minutes and gigabytes.
TEST(PatchFile, PatchListsBeyondWhatAFaceModelNeedsAreRefused)
{
    constexpr std::uint64_t VERTICES = 8;
    const auto firstPatches = [](std::uint64_t count) {
        std::vector<std::uint64_t> patches;
        for (std::uint64_t p = 0; p < count; ++p) {
            patches.push_back(p);
        }
        return patches;
    };
    using VertexPatches = std::vector<std::vector<std::uint64_t>>;
    const auto oneVertexIn = [&](std::uint64_t count) {
        // Vertex 0 is in the first `count` patches, and every other vertex is in patch 0 alone.
        VertexPatches lists(VERTICES, {0});
        lists[0] = firstPatches(count);
        return lists;
    };
    struct Case {
        char const* name;
        VertexPatches vertexPatches;
        std::uint64_t overlappings; // 0: refused
    };
    // Overlappings count patch pairs: 16 patches give 16·15/2 = 120, and 6 give 15. Summed over
    // vertices, the accepted cases cost 120 entries, while the refused ones cost 136 and 8·21 =
    // 168.
    const Case cases[] = {
        {"a vertex in 16 patches, 120 entries for 8 vertices", oneVertexIn(16), 120},
        {"a vertex in 17 patches", oneVertexIn(17), 0},
        {"every vertex in 6 patches, 15 entries each", VertexPatches(VERTICES, firstPatches(6)), 15},
        {"every vertex in 7 patches, 21 entries each", VertexPatches(VERTICES, firstPatches(7)), 0},
    };
    for (Case const& c : cases) {
        std::vector<std::vector<double>> blendWeights;
        std::vector<Eigen::Index> patchSizes;
        for (auto const& patches : c.vertexPatches) {
            blendWeights.emplace_back(patches.size(), 1.0);
            for (const std::uint64_t p : patches) {
                // The list grows so that patch p exists, then counts one more vertex for p.
                patchSizes.resize(std::max<std::size_t>(patchSizes.size(), p + 1), 0);
                ++patchSizes[p];
            }
        }
        std::vector<Eigen::MatrixXd> bases;
        for (const Eigen::Index size : patchSizes) {
            // Each basis has three rows per vertex and one column.
            bases.push_back(Eigen::MatrixXd::Constant(3 * size, 1, 0.25));
        }
        const PatchFileTables tables =
            face_testing::patchFileTables(c.vertexPatches, blendWeights, std::vector<float>(VERTICES, 1.0f));
        const auto read = patch_testing::loadPatchBytes(gridFileBytes(tables, bases), TYPE_110);
        // Building Patches straight from the lists must refuse the same cases, with
        // invalid_argument where the file reader gives no value.
        const auto fromLists = [&] { return Patches(Eigen::MatrixXd::Zero(3 * VERTICES, 1), c.vertexPatches); };
        if (c.overlappings == 0) {
            EXPECT_FALSE(read) << c.name;
            EXPECT_THROW(fromLists(), std::invalid_argument) << c.name;
        } else {
            ASSERT_TRUE(read) << c.name;
            EXPECT_EQ(read->overlappings().size(), c.overlappings) << c.name;
            EXPECT_EQ(fromLists().overlappings().size(), c.overlappings) << c.name;
        }
    }
}

TEST(PatchFile, AFileThatCannotBeOpenedGivesNoValue)
{
    face_testing::TempFolder folder;
    const wn::utils::NoProgressCallback progress;
    EXPECT_FALSE(Patches::load((folder.path() / "missing.dat").string(), TYPE_110, progress, testDataSecrets()));
    // A directory path gives no value too, the same as a missing file.
    EXPECT_FALSE(Patches::load(folder.path().string(), TYPE_110, progress, testDataSecrets()));
}

TEST(PatchFile, CipherTextsThatDoNotDecipherThrow)
{
    const auto data = patch_testing::smallGridData();
    auto const& secrets = testDataSecrets();
    const std::string tableBlock =
        face_testing::encryptedBlock(patchTablesText(data.tables(), secrets.scrambler), secrets);
    std::string records;
    for (Eigen::MatrixXd const& basis : data.bases) {
        records += face_testing::patchBasisBlock(basis, secrets);
    }

    // A table cipher text one byte short of whole blocks.
    const std::uint32_t length = face_testing::unscrambledWord(tableBlock.substr(0, 4), secrets.scrambler);
    // The length word now says one byte fewer than the cipher text, so the reader takes a cut that
    // is not a whole number of blocks.
    const std::string shortTable =
        face_testing::scrambledWord(length - 1, secrets.scrambler) + tableBlock.substr(4, length - 1) + records;
    // The cipher library's exception passes through here instead of becoming an empty result.
    EXPECT_THROW((void)patch_testing::loadPatchBytes(shortTable, TYPE_110), CryptoPP::Exception);

    // The first record's cipher text one byte short, the rest of the file behind it.
    const std::string first = face_testing::patchBasisBlock(data.bases[0], secrets);
    // The record's own length word sits at bytes 8 to 11 of its block.
    const std::uint32_t recordLength = face_testing::unscrambledWord(first.substr(8, 4), secrets.scrambler);
    // The first record is rebuilt with a length one byte short, and the remaining records follow
    // it unchanged.
    const std::string shortRecord = tableBlock + first.substr(0, 8) +
        face_testing::scrambledWord(recordLength - 1, secrets.scrambler) + first.substr(12) +
        records.substr(first.size());
    EXPECT_THROW((void)patch_testing::loadPatchBytes(shortRecord, TYPE_110), CryptoPP::Exception);
}

} // namespace
