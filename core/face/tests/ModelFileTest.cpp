// Model files of the face model's mods: exact layout, round trips, refused and damaged files.
#include "face_testing/DataFiles.h"
#include "face_testing/TempFolder.h"
#include "mw/model/MFModel.h"
#include "mw/model/ModelFile.h"
#include "wn/Exceptions.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using face_testing::scrambledWord;
using face_testing::TempFolder;
using face_testing::testDataSecrets;
using face_testing::unscrambledWord;
using mw::model::exportMods;
using mw::model::FaceSecrets;
using mw::model::MFModel;
using mw::model::ModsList;
using mw::model::ModsTypes;

ModsList randomMods(std::size_t vertices, std::size_t modsPerVertex, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    ModsList mods(vertices, std::vector<glm::dvec3>(modsPerVertex));
    for (auto& vertexMods : mods) {
        for (glm::dvec3& mod : vertexMods) {
            mod = {value(random), value(random), value(random)};
        }
    }
    return mods;
}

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
    static constexpr std::size_t M = 7;
    TempFolder folder;
    std::filesystem::path file = folder.path() / "mf_mods.dat";
    ModsList mods = randomMods(V, M, 5);
    FaceSecrets const& secrets = testDataSecrets();

    std::string writtenBytes()
    {
        exportMods(file.string(), mods, "MF02", secrets);
        return face_testing::readFileBytes(file);
    }

    // readModel over the bytes into a model of the fixture's shape with P = 2, K = 3.
    MFModel readBytes(std::string const& bytes, FaceSecrets const& readSecrets)
    {
        MFModel model(randomMods(1, M, 9), {}, 2, 3);
        std::istringstream in(bytes);
        model.readModel(in, ModsTypes::MF02, readSecrets);
        return model;
    }
};

TEST_F(ModelFile, LayoutIsMagicScrambledSizesAndTheEncipheredCompressedField)
{
    const std::string bytes = writtenBytes();
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "MF02");
    EXPECT_EQ(unscrambledWord(bytes.substr(4, 4), secrets.scrambler), V);
    EXPECT_EQ(unscrambledWord(bytes.substr(8, 4), secrets.scrambler), M);
    const std::uint32_t cipherLength = unscrambledWord(bytes.substr(12, 4), secrets.scrambler);
    EXPECT_EQ(cipherLength, bytes.size() - 16);
    EXPECT_EQ(cipherLength % 8, 0u);

    const std::string plain = face_testing::blowfishDecipher(bytes.substr(16), secrets.dataFiles);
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
    read.readModel(in, ModsTypes::FX02, secrets);
    expectModsNear(read.getMods(), mods, 0.0001);
    EXPECT_THROW(model.saveMods(file.string(), static_cast<ModsTypes>(2), secrets), std::invalid_argument);
}

TEST_F(ModelFile, DamagedAndHostileFilesFailWithTheirOwnError)
{
    const std::string bytes = writtenBytes();
    const std::size_t size = bytes.size();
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
    std::string cutBlock = withWord(12, static_cast<std::uint32_t>(size - 16 - 3));
    cutBlock.resize(size - 3);

    const std::string padding = "StreamTransformationFilter: invalid PKCS #7 block padding found";
    const std::string notBlocks = "StreamTransformationFilter: ciphertext length is not a multiple of block size";
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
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
    };
    for (const Case& c : cases) {
        try {
            (void)readBytes(c.bytes, secrets);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (std::exception const& error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
    }

    FaceSecrets anotherKey = secrets;
    anotherKey.dataFiles.key[0] ^= 1;
    EXPECT_THROW((void)readBytes(bytes, anotherKey), CryptoPP::Exception);

    MFModel model(randomMods(1, M, 9), {}, 2, 3);
    std::istringstream failed(bytes);
    failed.setstate(std::ios::failbit);
    try {
        model.readModel(failed, ModsTypes::MF02, secrets);
        ADD_FAILURE() << "a failed stream was read";
    } catch (wn::exceptions::ModelLoadingException const& error) {
        EXPECT_STREQ(error.what(), "failed to read model file");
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
             uneven.back().pop_back();
             exportMods(file.string(), uneven, "MF02", secrets);
         }},
        {"short magic", [&] { exportMods(file.string(), mods, "MF", secrets); }},
    };
    for (auto const& [name, call] : cases) {
        EXPECT_THROW(call(), std::invalid_argument) << name;
        EXPECT_FALSE(std::filesystem::exists(file)) << name;
    }
}

TEST_F(ModelFile, ExportThatCannotWriteThrows)
{
    try {
        exportMods((folder.path() / "missing" / "mods.dat").string(), mods, "MF02", secrets);
        ADD_FAILURE() << "nothing was reported";
    } catch (wn::exceptions::ModelLoadingException const& error) {
        EXPECT_STREQ(error.what(), "failed to write model file");
    }
}

} // namespace
