// The face secrets come from the settings "CorvaneFaceModel" when they are there.
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "mw/model/Secrets.h"
#include "nnholder/NnHolder.h"
#include "wn/utils/Settings.h"

#include <gtest/gtest.h>

namespace {

using face_testing::LogCapture;
using mw::model::FaceSecrets;

TEST(FaceSecretsSettings, ValuesFromTheSettingsAreHonouredByTheModelFiles)
{
    ASSERT_TRUE(wn::utils::saveSettings(mw::model::FACE_SECRETS_SETTINGS_NAME,
                                        {{"scrambler-seed", "0x12345678"},
                                         {"scrambler-multiplier", "1664525"},
                                         {"scrambler-addend", "1013904223"},
                                         {"model-key", "00112233445566778899AABBCCDDEEFF"},
                                         {"model-iv", "0011223344556677"},
                                         {"nn-model-key", "0123456789abcdeff0e1d2c3b4a59687"},
                                         {"nn-model-iv", "fedcba9876543210"}}));
    const FaceSecrets expected{.scrambler = {.seed = 0x12345678u, .multiplier = 1664525u, .addend = 1013904223u},
                               .dataFiles = {.key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                                     0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                             .iv = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
                               .nnModels = {.key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1, 0xD2,
                                                    0xC3, 0xB4, 0xA5, 0x96, 0x87},
                                            .iv = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}}};
    EXPECT_EQ(mw::model::faceSecrets(), expected);

    // Read once: a later change of the settings is not seen by this process.
    ASSERT_TRUE(wn::utils::saveSettings(mw::model::FACE_SECRETS_SETTINGS_NAME, {}));
    EXPECT_EQ(mw::model::faceSecrets(), expected);

    face_testing::TempFolder folder;
    const auto file = (folder.path() / "model.dat").string();
    nnholder::detail::encryptModel("model bytes", file);
    EXPECT_EQ(nnholder::detail::loadAndDecryptModel(file, expected.nnModels), "model bytes");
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
