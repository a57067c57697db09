// The user-facing failure texts, word for word.
#include <gtest/gtest.h>

#include <string>

#include "ui_strings/UiStrings.h"

namespace {

TEST(UiStrings, MissingFaceVersionTextDependsOnWhetherTheProjectIsNewer)
{
    // The newer text names both numbers and the old-file text names only the project's; note "of
    // the version" here against "for the version" below.
    const std::string newer = "Failed to load facial data of the version specified in the project (301). The latest "
                              "supported version of geometry in the currently installed version of MienForge is 233. "
                              "Looks like you opened a file created with a newer version of MienForge.";
    auto older = [](std::string const& asked) {
        return "Failed to load facial data for the version specified in the project (" + asked +
            "). Looks like you opened a very old file. You can try opening it with an older version of MienForge.";
    };
    // The project's version (first argument) is compared with the latest supported one (second):
    // only a strictly larger project version gets the newer-file text, while equal, smaller and
    // negative ones get the old-file text.
    EXPECT_EQ(ui_strings::mienForgeCannotFindVersionSpecified(301, 233), newer);
    EXPECT_EQ(ui_strings::mienForgeCannotFindVersionSpecified(5, 233), older("5"));
    // 233 against 233 is not newer, so it reads as an old file.
    EXPECT_EQ(ui_strings::mienForgeCannotFindVersionSpecified(233, 233), older("233"));
    EXPECT_EQ(ui_strings::mienForgeCannotFindVersionSpecified(-7, 233), older("-7"));
}

TEST(UiStrings, TrackingAndAnalysisTextsFillTheirArgumentsInOrder)
{
    EXPECT_EQ(ui_strings::trackingNotEnoughFeaturesCommon(12, -3),
              "There are not enough features to track the object from frame 12 to frame -3. Please check that the "
              "object is not in the area excluded by a mask. Possibly the object is too small.");
    EXPECT_EQ(ui_strings::trackingPrecalcFormatDoesntMatch(1920, 1080, 1280, 720),
              "Analysis file format (1920x1080) doesn't match image format (1280x720).");
    // The error is appended as it stands: "%d" survives, so it is not used as a format.
    EXPECT_EQ(ui_strings::trackingPrecalcLoad("zip: bad entry %d"),
              "Analysis file can't be loaded. With error: zip: bad entry %d");
    EXPECT_EQ(ui_strings::trackingPrecalcLoad(""), "Analysis file can't be loaded. With error: ");
    EXPECT_EQ(ui_strings::precalcWrongVersionError(6, 7),
              "the analysis file version (6) doesn't match the expected version (7)");
    // The largest 64-bit unsigned value is printed whole, neither narrowed nor shown as signed.
    EXPECT_EQ(ui_strings::precalcWrongVersionError(18446744073709551615ull, 7),
              "the analysis file version (18446744073709551615) doesn't match the expected version (7)");
}

} // namespace
