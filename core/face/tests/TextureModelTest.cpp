// Texture-basis files: exact layout, round trips and refused files.
#include "face_testing/DataFiles.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "mw/model/ModelCipher.h"
#include "mw/model/ModelReach.h"
#include "mw/model/ModsCompression.h"
#include "mw/model/TextureModel.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using face_testing::scrambledWord;
using face_testing::TempFolder;
using face_testing::testDataSecrets;
using face_testing::thrownMessage;
using face_testing::unscrambledWord;
using mw::model::FaceSecrets;
using mw::model::TextureModel;
using wn::exceptions::ModelLoadingException;

// A texture basis in memory: for each point, a mask flag, a mean and modsCount basis vectors.
struct Basis {
    std::vector<bool> mask;
    std::vector<glm::dvec3> means;
    std::vector<std::vector<glm::dvec3>> mods;
};

Basis randomBasis(std::size_t points, std::size_t modsCount, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Basis basis;
    for (std::size_t v = 0; v < points; ++v) {
        // About two points in three get a set flag; values are drawn in a fixed order per point,
        // so the seed fixes the whole basis.
        basis.mask.push_back(random() % 3 != 0);
        // Every coordinate lies in [-1, 1), which the limit test below relies on.
        basis.means.push_back({value(random), value(random), value(random)});
        basis.mods.emplace_back();
        for (std::size_t j = 0; j < modsCount; ++j) {
            basis.mods.back().push_back({value(random), value(random), value(random)});
        }
    }
    return basis;
}

std::string maskBytes(std::vector<bool> const& mask)
{
    std::string bytes;
    for (const bool bit : mask) {
        // One byte per point, 1 for set and 0 for clear; the deciphered mask must equal this.
        bytes += bit ? '\1' : '\0';
    }
    return bytes;
}

struct TextureModelFile : testing::Test {
    TempFolder folder;
    // Each test writes into its own temporary folder.
    std::filesystem::path file = folder.path() / "tb_mods103.dat";
    FaceSecrets const& secrets = testDataSecrets();

    // A texture-basis file assembled by hand from its parts.
    std::string assembled(std::string const& magic, std::uint32_t points, std::uint32_t modsCount,
                          std::string const& maskCipher, std::string const& fieldCipher)
    {
        // A 20-byte header (the four-byte magic, then scrambled words for points, basis count,
        // mask length and field length) followed by both ciphertexts; the lengths are taken from
        // the given ciphertexts, so header and payload always agree in size.
        return magic + scrambledWord(points, secrets.scrambler) + scrambledWord(modsCount, secrets.scrambler) +
            scrambledWord(static_cast<std::uint32_t>(maskCipher.size()), secrets.scrambler) +
            scrambledWord(static_cast<std::uint32_t>(fieldCipher.size()), secrets.scrambler) + maskCipher + fieldCipher;
    }
};

TEST_F(TextureModelFile, LayoutIsSizesThenTheMaskThenMeansFollowedByEachPointsBasisVectors)
{
    constexpr std::size_t V = 9;
    constexpr std::size_t M = 4;
    const Basis basis = randomBasis(V, M, 1);
    TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
    const std::string bytes = face_testing::readFileBytes(file);

    // Offsets: magic at 0, points at 4, basis count at 8, mask length at 12, field length at 16,
    // mask cipher from 20, and the field cipher right after it.
    EXPECT_EQ(bytes.substr(0, 4), "TB01");
    EXPECT_EQ(unscrambledWord(bytes.substr(4, 4), secrets.scrambler), V);
    EXPECT_EQ(unscrambledWord(bytes.substr(8, 4), secrets.scrambler), M);
    const std::uint32_t maskLength = unscrambledWord(bytes.substr(12, 4), secrets.scrambler);
    const std::uint32_t fieldLength = unscrambledWord(bytes.substr(16, 4), secrets.scrambler);
    // Nothing follows the field.
    ASSERT_EQ(bytes.size(), 20u + maskLength + fieldLength);
    // The mask comes first although the field is larger.
    EXPECT_LT(maskLength, fieldLength);
    EXPECT_EQ(face_testing::blowfishDecipher(bytes.substr(20, maskLength), secrets.dataFiles), maskBytes(basis.mask));

    const std::string plain = face_testing::blowfishDecipher(bytes.substr(20 + maskLength), secrets.dataFiles);
    // The field is 3M+3 = 15 floats wide and V = 9 rows tall: the means of all points first, then
    // each point's basis vectors.
    const std::vector<float> field = face_testing::zfpDecode(plain, 3 * M + 3, V);
    for (std::size_t v = 0; v < V; ++v) {
        for (int c = 0; c < 3; ++c) {
            // The field is compressed lossily, so values come back only within 0.0001.
            EXPECT_NEAR(field[3 * v + c], basis.means[v][c], 0.0001) << v;
            for (std::size_t j = 0; j < M; ++j) {
                // Basis vector j of point v sits after the 3V means in point-major order; for
                // point 1, vector 2, y that is 27 + 12 + 6 + 1 = 46.
                EXPECT_NEAR(field[3 * V + v * 3 * M + 3 * j + c], basis.mods[v][j][c], 0.0001) << v << " " << j;
            }
        }
    }
}

TEST_F(TextureModelFile, SavedAndReadBackKeepsSizesAndMaskExactlyAndFloatsWithinTheTolerance)
{
    // Both no basis vectors and five are covered.
    for (const std::size_t modsCount : {std::size_t{0}, std::size_t{5}}) {
        const Basis basis = randomBasis(17, modsCount, 2);
        TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
        // Reading checks the stored sizes against the expected point and basis counts.
        const TextureModel read(file.string(), {17, static_cast<std::uint32_t>(modsCount)}, secrets);
        EXPECT_EQ(read.pointsCount(), 17u);
        EXPECT_EQ(read.modsCount(), modsCount);
        // The mask is stored apart from the compressed field and comes back exactly.
        EXPECT_EQ(read.getMask(), basis.mask);
        const auto means = read.getMeanStdVec();
        const auto mods = read.getModsStdVec();
        ASSERT_EQ(means.size(), 17u);
        ASSERT_EQ(mods.size(), 17u);
        for (std::size_t v = 0; v < 17; ++v) {
            ASSERT_EQ(mods[v].size(), modsCount);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(means[v][c], basis.means[v][c], 0.0001);
                for (std::size_t j = 0; j < modsCount; ++j) {
                    EXPECT_NEAR(mods[v][j][c], basis.mods[v][j][c], 0.0001);
                }
            }
        }
    }
}

TEST_F(TextureModelFile, WithoutBasisVectorsOnlyTheMeansAreStored)
{
    const Basis basis = randomBasis(8, 0, 3);
    TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
    const std::string bytes = face_testing::readFileBytes(file);
    // The mask length from the header gives where the field cipher starts.
    const std::uint32_t maskLength = unscrambledWord(bytes.substr(12, 4), secrets.scrambler);
    const std::string plain = face_testing::blowfishDecipher(bytes.substr(20 + maskLength), secrets.dataFiles);
    // A field three floats wide: the means alone.
    const std::vector<float> field = face_testing::zfpDecode(plain, 3, 8);
    for (std::size_t v = 0; v < 8; ++v) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(field[3 * v + c], basis.means[v][c], 0.0001) << v;
        }
    }
}

TEST_F(TextureModelFile, UnreadableAndMalformedFilesFailWithTheirOwnError)
{
    const Basis basis = randomBasis(6, 2, 4);
    TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
    const std::string bytes = face_testing::readFileBytes(file);
    // A field of the right shape for 6 points and 2 basis vectors (width 3*2+3 = 9), valid on its
    // own, so only the header or the mask can cause the failures below.
    std::vector<float> field(6 * 9, 0.5f);
    const std::string fieldCipher =
        mw::model::encryptModel(mw::model::compressMods(field, 9, 6, 0.0001), secrets.dataFiles);
    // Five mask bytes for six points.
    const std::string shortMask = mw::model::encryptModel(std::string(5, '\1'), secrets.dataFiles);
    std::string tb02 = bytes;
    // Changes the last character of the magic, so the header is refused.
    tb02[3] = '2';

    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Zero or huge counts give the header error even though they also differ from the expected {6,
    // 2}, so those checks come before the mesh match; a cut inside the 20-byte header or in the
    // field is a read failure, not a format error.
    const std::vector<Case> cases = {
        {"empty", "", "invalid texture model file header"},
        {"another magic", tb02, "invalid texture model file header"},
        {"cut in the sizes", bytes.substr(0, 18), "failed to read texture model file"},
        {"cut in the field", bytes.substr(0, bytes.size() - 8), "failed to read texture model file"},
        {"mask shorter than the points", assembled("TB01", 6, 2, shortMask, fieldCipher), "invalid texture model file"},
        {"no points", assembled("TB01", 0, 2, shortMask, fieldCipher), "invalid texture model file header"},
        {"huge point count", assembled("TB01", 0xFFFFFFFFu, 2, shortMask, fieldCipher),
         "invalid texture model file header"},
        {"huge basis count", assembled("TB01", 6, 0xFFFFFFFFu, shortMask, fieldCipher),
         "invalid texture model file header"},
        // Sizes other than the mesh and the master's header give are refused before anything is decoded.
        {"points other than the mesh's", assembled("TB01", 5, 2, shortMask, fieldCipher),
         "texture model file does not match the face mesh"},
        {"basis count other than the master's", assembled("TB01", 6, 1, shortMask, fieldCipher),
         "texture model file does not match the face mesh"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        // A fresh model for each case, so one failed read cannot affect the next.
        TextureModel model(basis.mask, basis.means, basis.mods);
        EXPECT_EQ(thrownMessage<ModelLoadingException>([&] { model.readModel(in, {6, 2}, secrets); }), c.error) << c.name;
    }
    EXPECT_EQ(thrownMessage<ModelLoadingException>([&] {
                  // A file that cannot be opened gives the same message as a truncated one.
                  TextureModel((folder.path() / "missing.dat").string(), {6, 2}, secrets);
              }),
              "failed to read texture model file");
}

TEST_F(TextureModelFile, FieldsThatDecodeToValuesThatAreNotFiniteAreRefused)
{
    // Three basis vectors make the field 12 values wide, as the damaged stream is.
    const auto points = static_cast<std::uint32_t>(face_testing::NON_FINITE_STREAM_NY);
    // Every mask byte is set, so only the field can fail.
    const std::string mask = mw::model::encryptModel(std::string(points, '\1'), secrets.dataFiles);
    const std::string field = mw::model::encryptModel(face_testing::nonFiniteZfpStream(), secrets.dataFiles);
    std::istringstream in(assembled("TB01", points, 3, mask, field));
    // The starting contents differ from the file's sizes; the read must throw before they matter.
    TextureModel model(std::vector<bool>(1, true), {glm::dvec3(0.0)}, {{}});
    EXPECT_EQ(thrownMessage<ModelLoadingException>([&] { model.readModel(in, {points, 3}, secrets); }),
              "invalid texture model file");
}

// The x of point 2 of a random basis (values within 1) made large, in units of the limit: the mean and
// its two basis vectors, weighted within [-1, 1] with the signs that add to the mean's.
TEST_F(TextureModelFile, ABasisIsReadOnlyWhileItsValuesStayWithinTheLimitOverTheArgumentsRange)
{
    struct Case {
        double mean;
        double first;
        double second;
        bool read;
    };
    // The worst case over args in [-1, 1] is |mean| + |first| + |second|: 0.95 in the first case
    // is read, while 1.1 in the other three is refused, the last from the mean alone.
    const double limit = mw::model::MAX_PART_COORDINATE;
    // Every other value of the random basis adds at most 3 to the x of point 2.
    for (Case const& c : {Case{0.4, 0.3, -0.25, true}, Case{0.4, 0.4, -0.3, false}, Case{-0.5, 0.0, 0.6, false},
                          Case{1.1, 0.0, 0.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.mean << " " << c.first << " " << c.second);
        Basis basis = randomBasis(6, 2, 4);
        basis.means[2].x = c.mean * limit;
        basis.mods[2][0].x = c.first * limit;
        basis.mods[2][1].x = c.second * limit;
        TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
        const auto message = thrownMessage<ModelLoadingException>([&] {
            TextureModel(file.string(), {6, 2}, secrets);
        });
        // No exception means no message.
        if (c.read) {
            EXPECT_EQ(message, std::nullopt);
        } else {
            // The message quotes the file path.
            EXPECT_EQ(message, "texture model file holds values too large to stay finite: \"" + file.string() + "\"");
        }
    }
}

TEST_F(TextureModelFile, TheFileSizeComesFromTheHeaderAlone)
{
    const Basis basis = randomBasis(6, 2, 4);
    TextureModel(basis.mask, basis.means, basis.mods).save(file.string(), secrets);
    // Only the magic and the two size words remain, 12 bytes.
    face_testing::writeFileBytes(file, face_testing::readFileBytes(file).substr(0, 12));
    // readFileSize needs neither the lengths nor the payload, so the cut file still gives 6 points
    // and 2 basis vectors.
    const mw::model::FieldSize size = TextureModel::readFileSize(file.string(), secrets);
    EXPECT_EQ(size.vertices, 6u);
    EXPECT_EQ(size.modsPerVertex, 2u);
    // A wrong magic is caught even in a file too short to hold the sizes.
    face_testing::writeFileBytes(file, "TB02");
    EXPECT_EQ(thrownMessage<ModelLoadingException>([&] { TextureModel::readFileSize(file.string(), secrets); }),
              "invalid texture model file header");
}

TEST(TextureModel, BasesOfInconsistentLengthsAreRefusedAndFailedWritesReported)
{
    const Basis basis = randomBasis(4, 2, 5);
    Basis shortMods = basis;
    shortMods.mods.pop_back();
    Basis shortMeans = basis;
    shortMeans.means.pop_back();
    // Means or basis lists shorter than the mask are refused with the loading error.
    for (Basis const* broken : {&shortMods, &shortMeans}) {
        EXPECT_EQ(
            thrownMessage<ModelLoadingException>([&] { TextureModel(broken->mask, broken->means, broken->mods); }),
            "invalid texture model file");
    }
    Basis uneven = basis;
    uneven.mods[2].pop_back();
    // Points with differing basis counts are refused with std::invalid_argument instead.
    EXPECT_THROW((void)TextureModel(uneven.mask, uneven.means, uneven.mods), std::invalid_argument);

    TempFolder folder;
    EXPECT_EQ(thrownMessage<ModelLoadingException>([&] {
                  // The parent folder does not exist, so the write fails.
                  TextureModel(basis.mask, basis.means, basis.mods)
                      .save((folder.path() / "missing" / "tb.dat").string(), testDataSecrets());
              }),
              "failed to write texture model file");
    const auto file = folder.path() / "empty.dat";
    // An empty basis is refused before any file is opened, so no file is left behind.
    EXPECT_THROW(
        TextureModel(std::vector<bool>{}, std::vector<glm::dvec3>{}, {}).save(file.string(), testDataSecrets()),
        std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
