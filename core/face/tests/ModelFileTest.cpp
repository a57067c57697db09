// Model files of the face model's mods: exact layout, round trips, refused and damaged files.
#include "face_testing/DataFiles.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "face_testing/Thrown.h"
#include "mw/model/MFModel.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using face_testing::randomMods;
using face_testing::scrambledWord;
using face_testing::TempFolder;
using face_testing::testDataSecrets;
using face_testing::thrownMessage;
using face_testing::unscrambledWord;
using mw::model::exportMods;
using mw::model::FaceSecrets;
using mw::model::MFModel;
using mw::model::ModsList;
using mw::model::ModsTypes;

// Mods read from a file come back through a lossy compressed field, so they are compared within a
// tolerance, component by component. Size mismatches stop the comparison at once.
void expectModsNear(ModsList const& actual, ModsList const& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t v = 0; v < expected.size(); ++v) {
        ASSERT_EQ(actual[v].size(), expected[v].size()) << v;
        for (std::size_t j = 0; j < expected[v].size(); ++j) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(actual[v][j][c], expected[v][j][c], tolerance) << v << " " << j << " " << c;
            }
        }
    }
}

// 13 vertices of 7 mods: one linear mod and two piecewise-linear arguments of three knots.
struct ModelFile : testing::Test {
    static constexpr std::size_t V = 13;
    // M = 7 is one linear mod plus two piecewise-linear arguments of three knots each.
    static constexpr std::size_t M = 7;
    TempFolder folder;
    std::filesystem::path file = folder.path() / "mf_mods.dat";
    ModsList mods = randomMods(V, M, 5, 2.0);
    FaceSecrets const& secrets = testDataSecrets();

    std::string writtenBytes()
    {
        // Exports the fixture's mods under the magic "MF02" and returns the file's bytes.
        exportMods(file.string(), mods, "MF02", secrets);
        return face_testing::readFileBytes(file);
    }

    // readModel over the bytes into a model of the fixture's shape with P = 2, K = 3.
    MFModel readBytes(std::string const& bytes, FaceSecrets const& readSecrets)
    {
        // The model starts from other mods, one vertex's worth, so only a successful read can make
        // it match. Its P = 2 and K = 3 decide how the read mods are split into arguments. {V, M}
        // are the sizes the file must have.
        MFModel model(randomMods(1, M, 9), {}, 2, 3);
        std::istringstream in(bytes);
        model.readModel(in, ModsTypes::MF02, {V, M}, readSecrets);
        return model;
    }
};

TEST_F(ModelFile, LayoutIsMagicScrambledSizesAndTheEncipheredCompressedField)
{
    const std::string bytes = writtenBytes();
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "MF02");
    // Bytes 4 to 7, 8 to 11 and 12 to 15 are the words V, M and the cipher length C, scrambled.
    EXPECT_EQ(unscrambledWord(bytes.substr(4, 4), secrets.scrambler), V);
    EXPECT_EQ(unscrambledWord(bytes.substr(8, 4), secrets.scrambler), M);
    const std::uint32_t cipherLength = unscrambledWord(bytes.substr(12, 4), secrets.scrambler);
    EXPECT_EQ(cipherLength, bytes.size() - 16);
    // C is a whole number of 8-byte cipher blocks, the Blowfish block size.
    EXPECT_EQ(cipherLength % 8, 0u);

    const std::string plain = face_testing::blowfishDecipher(bytes.substr(16), secrets.dataFiles);
    // The deciphered field holds V rows of 3·M floats; component c of mod j of vertex v is at (v·M
    // + j)·3 + c.
    const std::vector<float> field = face_testing::zfpDecode(plain, 3 * M, V);
    for (std::size_t v = 0; v < V; ++v) {
        for (std::size_t j = 0; j < M; ++j) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(field[(v * M + j) * 3 + c], mods[v][j][c], 0.0001) << v << " " << j << " " << c;
            }
        }
    }
}

TEST_F(ModelFile, OnlyTheFirstFourBytesOfTheMagicAreWritten)
{
    // A magic longer than four bytes is cut to its first four.
    exportMods(file.string(), mods, "FX02 and more", secrets);
    const std::string bytes = face_testing::readFileBytes(file);
    EXPECT_EQ(bytes.substr(0, 4), "FX02");
    EXPECT_EQ(unscrambledWord(bytes.substr(4, 4), secrets.scrambler), V);
}

TEST_F(ModelFile, ReadModelSplitsLinearAndPiecewiseLinearModsWithinTheTolerance)
{
    const MFModel model = readBytes(writtenBytes(), secrets);
    EXPECT_EQ(model.verticesCount(), V);
    EXPECT_EQ(model.argsCount(), 1u + 2u);
    expectModsNear(model.getMods(), mods, 0.0001);
}

TEST_F(ModelFile, SaveModsWritesTheModelsOwnModsAsTheTypesMagic)
{
    const MFModel model(mods, {}, 2, 3);
    model.saveMods(file.string(), ModsTypes::FX02, secrets);
    const std::string bytes = face_testing::readFileBytes(file);
    EXPECT_EQ(bytes.substr(0, 4), "FX02");
    MFModel read(randomMods(1, M, 9), {}, 2, 3);
    std::istringstream in(bytes);
    read.readModel(in, ModsTypes::FX02, {V, M}, secrets);
    expectModsNear(read.getMods(), mods, 0.0001);
    // A ModsTypes value outside those the call handles is refused with std::invalid_argument.
    EXPECT_THROW(model.saveMods(file.string(), static_cast<ModsTypes>(2), secrets), std::invalid_argument);
}

TEST_F(ModelFile, DamagedAndHostileFilesFailWithTheirOwnError)
{
    const std::string bytes = writtenBytes();
    const std::size_t size = bytes.size();
    // Writes a scrambled word at the offset, so the header reads back the chosen value.
    const auto withWord = [&](std::size_t offset, std::uint32_t value) {
        std::string changed = bytes;
        changed.replace(offset, 4, scrambledWord(value, secrets.scrambler));
        return changed;
    };
    std::string flippedPadding = bytes;
    // CBC: a byte of the second-to-last cipher block flips the same byte of the last plain block, here
    // the padding length.
    flippedPadding[size - 9] = static_cast<char>(flippedPadding[size - 9] ^ 0x40);
    std::string fx02 = bytes;
    fx02.replace(0, 4, "FX02");
    // C is rewritten to the shortened length, so the only fault left is a cipher text that is not
    // whole blocks.
    std::string cutBlock = withWord(12, static_cast<std::uint32_t>(size - 16 - 3));
    cutBlock.resize(size - 3);

    const std::string padding = "StreamTransformationFilter: invalid PKCS #7 block padding found";
    const std::string notBlocks = "StreamTransformationFilter: ciphertext length is not a multiple of block size";
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Files shorter than the magic fail as a bad header; later cuts fail as a read. V is checked
    // against what the cipher text can hold before it is compared with the expected size. A V that
    // cannot fit is therefore a header error, while V − 1 is a mesh mismatch.
    const std::vector<Case> cases = {
        {"empty", "", "invalid model file header"},
        {"cut in the magic", bytes.substr(0, 2), "invalid model file header"},
        {"cut in V", bytes.substr(0, 6), "failed to read model file"},
        {"cut in C", bytes.substr(0, 14), "failed to read model file"},
        {"cut in the first cipher block", bytes.substr(0, 21), "failed to read model file"},
        {"last cipher block missing", bytes.substr(0, size - 8), "failed to read model file"},
        {"another magic", fx02, "invalid model file header"},
        {"flipped padding byte", flippedPadding, padding},
        {"cipher text not whole blocks", cutBlock, notBlocks},
        {"V of 0", withWord(4, 0), "invalid model file header"},
        {"M of 0", withWord(8, 0), "invalid model file header"},
        {"huge V", withWord(4, 0xFFFFFFFFu), "invalid model file header"},
        {"huge M", withWord(8, 0xFFFFFFFFu), "invalid model file header"},
        {"V beyond the compressed bytes", withWord(4, 100000), "invalid model file header"},
        {"huge C", withWord(12, 0xFFFFFFF8u), "failed to read model file"},
        // A field of zeros costs a bit per 16 floats: its size is checked before anything is decoded.
        {"V other than the mesh's", withWord(4, V - 1), "model file does not match the face mesh"},
        {"M other than expected", withWord(8, M + 1), "model file does not match the face mesh"},
    };
    for (const Case& c : cases) {
        // thrownMessage gives the text of what the call throws, so each case is told apart by its
        // message.
        EXPECT_EQ(thrownMessage([&] { readBytes(c.bytes, secrets); }), c.error) << c.name;
    }

    FaceSecrets anotherKey = secrets;
    // With one key bit changed, deciphering gives wrong padding, which surfaces as a Crypto++
    // exception, not a ModelLoadingException.
    anotherKey.dataFiles.key[0] ^= 1;
    EXPECT_THROW((void)readBytes(bytes, anotherKey), CryptoPP::Exception);

    MFModel model(randomMods(1, M, 9), {}, 2, 3);
    std::istringstream failed(bytes);
    // A stream already in a failed state is reported as a read failure.
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>(
                  [&] { model.readModel(failed, ModsTypes::MF02, {V, M}, secrets); }),
              "failed to read model file");
}

TEST_F(ModelFile, TheFileSizeComesFromTheHeaderAlone)
{
    const std::string bytes = writtenBytes();
    // Only the 16 header bytes are on disk, yet readFileSize reads both sizes. Ten bytes cut C
    // short and fail as a read.
    face_testing::writeFileBytes(file, bytes.substr(0, 16));
    const mw::model::FieldSize size = MFModel::readFileSize(file.string(), ModsTypes::MF02, secrets);
    EXPECT_EQ(size.vertices, V);
    EXPECT_EQ(size.modsPerVertex, M);
    EXPECT_EQ(thrownMessage([&] { MFModel::readFileSize(file.string(), ModsTypes::FX02, secrets); }),
              "invalid model file header");
    face_testing::writeFileBytes(file, bytes.substr(0, 10));
    EXPECT_EQ(thrownMessage([&] { MFModel::readFileSize(file.string(), ModsTypes::MF02, secrets); }),
              "failed to read model file");
}

TEST_F(ModelFile, FileConstructorReadsModsWithTheDescriptionsLayout)
{
    exportMods(file.string(), mods, "MF02", secrets);
    // The description is the header "MFE3" followed by P = 2 and K = 3.
    const auto description = face_testing::writeTextFile(folder.path() / "mf_mods_description.dat", "MFE3\n2 3\n");
    const MFModel model(file.string(), {}, description.string(), ModsTypes::MF02, {V, M}, secrets);
    EXPECT_EQ(model.verticesCount(), V);
    EXPECT_EQ(model.piecewiseLinearArgsCount(), 2u);
    EXPECT_EQ(model.modsByPiecewiseLinearArg(), 3u);
    EXPECT_EQ(model.argsCount(), 1u + 2u);
    EXPECT_FALSE(model.hasBaseOffset());
    expectModsNear(model.getMods(), mods, 0.0001);
}

TEST_F(ModelFile, WithoutADescriptionEveryModIsLinear)
{
    exportMods(file.string(), mods, "MF02", secrets);
    for (std::string const& description : {std::string(), (folder.path() / "missing.dat").string()}) {
        // Both an empty path and a missing file leave every mod linear. The expected M is left
        // out, so it is not checked.
        const MFModel model(file.string(), {}, description, ModsTypes::MF02, {V, std::nullopt}, secrets);
        EXPECT_EQ(model.piecewiseLinearArgsCount(), 0u) << description;
        EXPECT_EQ(model.argsCount(), M) << description;
        expectModsNear(model.getMods(), mods, 0.0001);
    }
    // Numbers missing after the header are not reported: they stay 0.
    const auto bare = face_testing::writeTextFile(folder.path() / "bare.dat", "MFE3");
    // With nothing after the header, P stays 0 and every mod is linear.
    EXPECT_EQ(MFModel(file.string(), {}, bare.string(), ModsTypes::MF02, {V, std::nullopt}, secrets).argsCount(), M);
}

// Values in units of the limit on the y of vertex 4, every other value 0: the linear mod, the three knots
// of each piecewise-linear argument and the base offset. `reach` is the largest |y| over the arguments'
// range, written out: the offset, the linear mod with the sign that adds to it, and of each argument the
// knot that adds most.
TEST_F(ModelFile, AModelIsReadOnlyWhileItsVerticesStayWithinTheLimitOverTheArgumentsRange)
{
    struct Case {
        char const* name;
        double linear;
        std::array<double, 3> firstKnots;
        std::array<double, 3> secondKnots;
        double offset;
        double reach;
    };
    const std::vector<Case> cases{
        {"every term at its largest with one sign", -0.3, {0.2, -0.3, 0.1}, {0.1, 0.1, -0.25}, -0.1, 0.95},
        {"knots are blended, not added", 0.0, {0.9, 0.9, 0.9}, {0.0, 0.0, 0.0}, 0.0, 0.9},
        {"the offset's sign counts", -0.5, {-0.3, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.3, 0.8},
        {"a linear mod past the limit", 1.1, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, 1.1},
        {"a knot past the limit", 0.0, {0.0, 0.0, 0.0}, {0.0, -1.05, 0.0}, 0.0, 1.05},
        {"an offset that adds past the limit", 0.5, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.6, 1.1},
    };
    const double limit = mw::model::MAX_PART_COORDINATE;
    // P and K may follow the header on the same line, separated by blanks.
    const auto description = face_testing::writeTextFile(folder.path() / "description.dat", "MFE3 2 3");
    const auto offsetFile = folder.path() / "offset.obj";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ModsList values(V, std::vector<glm::dvec3>(M, glm::dvec3(0.0)));
        values[4][0].y = c.linear * limit;
        for (std::size_t k = 0; k < 3; ++k) {
            values[4][1 + k].y = c.firstKnots[k] * limit;
            values[4][4 + k].y = c.secondKnots[k] * limit;
        }
        std::vector<glm::dvec3> offset(V, glm::dvec3(0.0));
        offset[4].y = c.offset * limit;
        const MFModel written(values, offset, 2, 3);
        written.saveMods(file, ModsTypes::MF02, secrets);
        written.saveBaseOffset(offsetFile);

        const auto read = [&] {
            return MFModel(file, offsetFile, description.string(), ModsTypes::MF02, {V, M}, secrets);
        };
        // Past the limit, reading is refused with a message naming the model file.
        if (c.reach > 1.0) {
            EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>(read),
                      "model file holds values too large to stay finite: \"" + file.string() + "\"");
            continue;
        }
        // The ends of the linear argument and every knot of the others.
        const MFModel model = read();
        double largest = 0.0;
        // y is linear in the linear argument and piecewise-linear between knots, so its largest
        // |y| lies at an end or a knot: 2·3·3 = 18 evaluations.
        for (const double a : {-1.0, 1.0}) {
            for (const double b : {-1.0, 0.0, 1.0}) {
                for (const double d : {-1.0, 0.0, 1.0}) {
                    const std::vector<double> args{a, b, d};
                    largest = std::max(largest, std::abs(model.apply(args, 4, glm::dvec3(0.0)).y));
                }
            }
        }
        // The tolerance of 1 allows for the compression on the way through the file.
        EXPECT_NEAR(largest, c.reach * limit, 1.0);
    }
}

TEST_F(ModelFile, BaseOffsetIsWrittenAsObjVerticesWithSixSignificantDigitsWhateverTheLocale)
{
    std::vector<glm::dvec3> offset(V, glm::dvec3(1.0, -2.5, 1e-7));
    // With six significant digits this becomes 0.123457, 123457 and −0.000123457, as the expected
    // line shows.
    offset[0] = {0.1234567, 123456.789, -0.000123456789};
    const MFModel model(mods, offset, 2, 3);
    // A value past the face limit takes the exponent form: written only, as it would not be read back.
    offset[1] = {1.2e8, -9876543.21, 0.0};
    const MFModel large(mods, offset, 2, 3);
    const auto offsetFile = folder.path() / "mw_mods_mesh_offset.obj";
    const auto largeOffsetFile = folder.path() / "large_mesh_offset.obj";
    const auto checkedOffsetFile = folder.path() / "checked_mesh_offset.obj";
    {
        // Decimal commas for every stream created while it lives.
        struct CommaDecimals : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // While it is installed, every new stream defaults to comma decimals. The expected files
        // still use dots, so the offset writer keeps the dot whatever the global locale. The
        // previous locale is restored before any check.
        const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
        model.saveBaseOffset(offsetFile.string());
        large.saveBaseOffset(largeOffsetFile.string());
        model.saveBaseOffsetChecked(checkedOffsetFile);
        std::locale::global(previous);
    }
    std::string expected = "v 0.123457 123457 -0.000123457\n";
    // 1.2e8 and −9876543.21 print as 1.2e+08 and −9.87654e+06 with six significant digits.
    std::string expectedLarge = expected + "v 1.2e+08 -9.87654e+06 0\n";
    for (std::size_t v = 1; v < V; ++v) {
        expected += "v 1 -2.5 1e-07\n";
        // In the large model vertex 1 is replaced, so its usual line is left out.
        expectedLarge += v > 1 ? "v 1 -2.5 1e-07\n" : "";
    }
    EXPECT_EQ(face_testing::readFileBytes(offsetFile), expected);
    EXPECT_EQ(face_testing::readFileBytes(largeOffsetFile), expectedLarge);
    EXPECT_EQ(face_testing::readFileBytes(checkedOffsetFile), expected);

    // Read back beside the model.
    model.saveMods(file.string(), ModsTypes::MF02, secrets);
    const auto description = face_testing::writeTextFile(folder.path() / "description.dat", "MFE3 2 3");
    const MFModel read(file.string(), offsetFile.string(), description.string(), ModsTypes::MF02, {V, M}, secrets);
    ASSERT_TRUE(read.hasBaseOffset());
    const std::vector<glm::dvec3> readOffset = read.getBaseOffset();
    ASSERT_EQ(readOffset.size(), V);
    EXPECT_NEAR(readOffset[0].x, 0.123457, 1e-7);
    EXPECT_NEAR(readOffset[5].y, -2.5, 1e-7);

    // A file that cannot be created is not reported.
    EXPECT_NO_THROW(model.saveBaseOffset((folder.path() / "missing" / "offset.obj").string()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

TEST_F(ModelFile, UnusableCompanionFilesFailWithTheirOwnError)
{
    exportMods(file.string(), mods, "MF02", secrets);
    const auto writeText = [&](std::string const& name, std::string const& text) {
        return face_testing::writeTextFile(folder.path() / name, text).string();
    };
    const std::string good = writeText("good.dat", "MFE3 2 3");
    // A folder named like a data file serves the description and offset cases that cannot be
    // opened as files.
    std::filesystem::create_directory(folder.path() / "folder.dat");
    const std::string aFolder = (folder.path() / "folder.dat").string();
    std::string shortOffset;
    // One "v" line fewer than the vertex count.
    for (std::size_t v = 0; v + 1 < V; ++v) {
        shortOffset += "v 0 0 0\n";
    }
    const auto fx02 = folder.path() / "fx02.dat";
    exportMods(fx02.string(), mods, "FX02", secrets);

    struct Case {
        std::string name;
        std::string model;
        std::string offset;
        std::string description;
        std::string error;
    };
    // Header "MFE2" is refused. "MFE3 2" gives K = 0 for two arguments. "3 3" needs 9 knots of the
    // 7 mods. A negative K is refused.
    const std::vector<Case> cases = {
        {"description of another header", file.string(), "", writeText("other.dat", "MFE2 2 3"),
         "invalid model description file"},
        {"description that is a folder", file.string(), "", aFolder, "failed to read model description file"},
        {"piecewise-linear arguments without knots", file.string(), "", writeText("nok.dat", "MFE3 2"),
         "invalid model description file"},
        {"more knots than mods", file.string(), "", writeText("many.dat", "MFE3 3 3"),
         "invalid model description file"},
        {"negative knot count", file.string(), "", writeText("negative.dat", "MFE3 1 -3"),
         "invalid model description file"},
        {"missing model file", (folder.path() / "none.dat").string(), "", good, "failed to read model file"},
        {"model file of another type", fx02.string(), "", good, "invalid model file header"},
        {"missing offset file", file.string(), (folder.path() / "none.obj").string(), good,
         "failed to read model offset file"},
        {"offset file that is a folder", file.string(), aFolder, good, "failed to read model offset file"},
        {"offset file with a broken face", file.string(), writeText("broken.obj", "v 0 0 0\nf x y z\n"), good,
         "failed to read model offset file"},
        {"offset of one vertex less", file.string(), writeText("short.obj", shortOffset), good,
         "model offset: vertex count mismatch"},
    };
    for (const Case& c : cases) {
        // Every companion file failure surfaces as a ModelLoadingException, told apart by its
        // message.
        EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>([&] {
                      MFModel(c.model, c.offset, c.description, ModsTypes::MF02, {V, M}, secrets);
                  }),
                  c.error)
            << c.name;
    }
}

TEST_F(ModelFile, ExportRefusesWhatNoModelFileCanHoldBeforeWriting)
{
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"empty list", [&] { exportMods(file.string(), {}, "MF02", secrets); }},
        {"no mods per vertex", [&] { exportMods(file.string(), ModsList(3), "MF02", secrets); }},
        {"vertices of different mod counts",
         [&] {
             ModsList uneven = mods;
             // The last vertex now has one mod fewer than the others.
             uneven.back().pop_back();
             exportMods(file.string(), uneven, "MF02", secrets);
         }},
        {"short magic", [&] { exportMods(file.string(), mods, "MF", secrets); }},
    };
    for (auto const& [name, call] : cases) {
        EXPECT_THROW(call(), std::invalid_argument) << name;
        // No file exists after a refusal, so each check runs before the file is created.
        EXPECT_FALSE(std::filesystem::exists(file)) << name;
    }
}

TEST_F(ModelFile, ExportThatCannotWriteThrows)
{
    // A folder that does not exist makes both exportMods and saveBaseOffsetChecked throw, unlike
    // saveBaseOffset.
    const auto missing = folder.path() / "missing";
    EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>(
                  [&] { exportMods((missing / "mods.dat").string(), mods, "MF02", secrets); }),
              "failed to write model file");
    const MFModel model(mods, std::vector<glm::dvec3>(V, glm::dvec3(0.5)), 2, 3);
    EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>(
                  [&] { model.saveBaseOffsetChecked(missing / "offset.obj"); }),
              "failed to write model offset file");
}

} // namespace
