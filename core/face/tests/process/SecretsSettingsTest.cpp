// The face secrets come from the settings "CorvaneFaceModel" when they are there.
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/model/Scrambler.h"
#include "mw/model/Secrets.h"
#include "nnholder/NnHolder.h"
#include "testsupport/PrivateHome.h"
#include "wn/utils/Settings.h"
#include "wn/utils/Paths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

using face_testing::LogCapture;
using mw::model::FaceSecrets;

// Saves the settings and reads the secrets (only the first reading of the process sees the file; every
// test of this file saves the same values). The settings folder is this process's own: the tests of
// this file may run at once in separate processes, and one of them empties the file.
FaceSecrets const& secretsFromSettings()
{
    testsupport::usePrivateHome();
    EXPECT_TRUE(wn::utils::saveSettings(mw::model::FACE_SECRETS_SETTINGS_NAME,
                                        {{"scrambler-seed", "0x12345678"},
                                         {"scrambler-multiplier", "1664525"},
                                         {"scrambler-addend", "1013904223"},
                                         {"model-key", "00112233445566778899AABBCCDDEEFF"},
                                         {"model-iv", "0011223344556677"},
                                         {"nn-model-key", "0123456789abcdeff0e1d2c3b4a59687"},
                                         {"nn-model-iv", "fedcba9876543210"}}));
    return mw::model::faceSecrets();
}

TEST(FaceSecretsSettings, ValuesFromTheSettingsAreHonouredByTheModelFiles)
{
    const FaceSecrets& secrets = secretsFromSettings();
    const FaceSecrets expected{.scrambler = {.seed = 0x12345678u, .multiplier = 1664525u, .addend = 1013904223u},
                               .dataFiles = {.key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                                     0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                             .iv = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
                               .nnModels = {.key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2,
                                                    0xC3, 0xB4, 0xA5, 0x96, 0x87},
                                            .iv = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}}};
    EXPECT_EQ(secrets, expected);

    // The file holds keys: reading it leaves it (and its lock) to its owner alone, although it was saved
    // open to everyone.
    const auto settingsFile =
        wn::utils::getCorvaneDir() / "settings" / (std::string(mw::model::FACE_SECRETS_SETTINGS_NAME) + ".ini");
    for (const std::string& path : {settingsFile.string(), settingsFile.string() + ".lock"}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }

    // Read once: a later change of the settings is not seen by this process.
    ASSERT_TRUE(wn::utils::saveSettings(mw::model::FACE_SECRETS_SETTINGS_NAME, {}));
    EXPECT_EQ(mw::model::faceSecrets(), expected);

    face_testing::TempFolder folder;
    const auto file = (folder.path() / "model.dat").string();
    nnholder::detail::encryptModel("model bytes", file);
    EXPECT_EQ(nnholder::detail::loadAndDecryptModel(file, expected.nnModels), "model bytes");
}

TEST(FaceSecretsSettings, TheScramblerAndTheArgumentTextUseTheSettings)
{
    secretsFromSettings();
    // The constants saved above are those of the scrambler's test vector.
    std::vector<std::uint8_t> bytes(13, 0);
    mw::model::encodeModel(bytes.data(), bytes.size());
    EXPECT_EQ(
        bytes,
        (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12, 0x77, 0x27, 0x43, 0x75, 0x6A, 0x5E, 0x30, 0xCD, 0x00}));

    const mw::model::FaceModelArgs args(std::vector<double>{0.5, -1.0}, std::vector<double>{2.0});
    const std::string text = args.encodeToString();
    EXPECT_EQ(text.substr(0, 32), "7A563412772743756B5E30CDC1FADB25"); // counts 2 and 1
    std::ostringstream out;
    args.serialize(out);
    EXPECT_EQ(out.str(), text);

    mw::model::FaceModelArgs read = mw::model::FaceModelArgs::zero(2, 1);
    ASSERT_TRUE(mw::model::FaceModelArgs::fromEncodedString(text, mw::model::FaceModelArgsVersion::LATEST, read));
    EXPECT_EQ(read.toVector(), args.toVector());
    std::istringstream in(text);
    read = mw::model::FaceModelArgs::zero(2, 1);
    ASSERT_TRUE(mw::model::FaceModelArgs::deserialize(in, mw::model::FaceModelArgsVersion::LATEST, read));
    EXPECT_EQ(read.toVector(), args.toVector());
}

TEST(FaceSecretsSettings, MalformedValueWarnsWithItsKeyOnly)
{
    LogCapture::install();
    const std::string secretLooking = "0123456789abcdeff0e1d2c3b4a596"; // one byte short
    EXPECT_EQ(mw::model::readFaceSecrets({{"nn-model-key", secretLooking}, {"scrambler-seed", "12x"}}),
              mw::model::defaultFaceSecrets());
    const auto warnings = LogCapture::messages("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"scrambler-seed\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"nn-model-key\""), std::string::npos) << warnings[1];
    for (face_testing::LoggedLine const& line : LogCapture::lines()) {
        EXPECT_EQ(line.message.find(secretLooking.substr(0, 8)), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("12x"), std::string::npos) << line.message;
    }
}

} // namespace
