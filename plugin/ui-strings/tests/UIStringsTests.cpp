/*
 * Checks the exact texts that the UI string functions build from their arguments: about lines,
 * analysis progress, export names and dialog questions, and the feedback address. Each test covers
 * edge cases as well as plain ones: negative and empty arguments pass through unchanged, progress
 * rounds and clamps at the 32-bit limits, and NaN fails.
 */
#include "uiStrings/UIStrings.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace SW = uiStrings::UIStrings::SolidWatch;

TEST(UIStrings, AboutTextsNameTheProductTheVersionAndTheBuildTime)
{
    EXPECT_EQ(SW::Plugin::about(2023, 3, 0, "Nov 17 2023, 16:46:39"),
              "Corvane SolidWatch version: 2023.3.0 - Nov 17 2023, 16:46:39");
    EXPECT_EQ(uiStrings::UIStrings::MienWatch::Plugin::about(2023, 3, 0, "Nov 17 2023, 16:46:39"),
              "Corvane MienWatch version: 2023.3.0 - Nov 17 2023, 16:46:39");
    // Negative and multi-digit parts are joined by dots as given, and an empty build time leaves
    // the text ending in the separator.
    EXPECT_EQ(uiStrings::UIStrings::MienWatch::Plugin::about(-1, 10, 200, ""),
              "Corvane MienWatch version: -1.10.200 - ");
}

TEST(UIStrings, ProgressRoundsHalvesUpInDoubleAndSaturates)
{
    struct Case {
        float percent;
        const char* text;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Halves round up (49.5 gives 50, -1.5 gives -1, -0.5 gives 0), the sum is taken in double,
    // and values beyond the 32-bit range clamp to its ends. 2147483520 is the largest float below
    // 2^31, so it prints exactly.
    const std::vector<Case> cases = {
        {49.5f, "Analysis progress: 50%"},
        {49.4f, "Analysis progress: 49%"},
        {99.5f, "Analysis progress: 100%"},
        {0.4f, "Analysis progress: 0%"},
        // In float arithmetic 0.49999997 + 0.5 rounds to 1.
        {0.49999997f, "Analysis progress: 0%"},
        {0.5f, "Analysis progress: 1%"},
        {-0.5f, "Analysis progress: 0%"},
        {-1.5f, "Analysis progress: -1%"},
        {100.0f, "Analysis progress: 100%"},
        {2147483520.0f, "Analysis progress: 2147483520%"},
        {2147483648.0f, "Analysis progress: 2147483647%"},
        {1e30f, "Analysis progress: 2147483647%"},
        {infinity, "Analysis progress: 2147483647%"},
        {-2147483648.0f, "Analysis progress: -2147483648%"},
        {-1e30f, "Analysis progress: -2147483648%"},
        {-infinity, "Analysis progress: -2147483648%"},
    };
    for (const Case& c : cases) {
        // Streaming the percent makes a failing case name its input.
        EXPECT_EQ(SW::Analysis::progress(c.percent), c.text) << c.percent;
    }
    // NaN has no integer to round to, so it is rejected instead of clamped; the void cast discards
    // the unused result.
    EXPECT_THROW((void)SW::Analysis::progress(std::numeric_limits<float>::quiet_NaN()),
                 utils::IllegalArgumentException);
}

TEST(UIStrings, ExportTextsAreBuiltFromTheirArguments)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    // Each builder runs while the table is built, and the pairs are compared afterwards. Negative
    // counts, an empty name and an empty list appear verbatim, and the track warning ignores any
    // extension passed to it.
    const std::vector<Case> cases = {
        {SW::CameraManager::exportedCameraLayerName(1), "Exported Camera SW 1"},
        {SW::CameraManager::exportedCameraLayerName(-3), "Exported Camera SW -3"},
        {SW::Export::Track::exportedTrackLayerName(12), "Object Track SW 12"},
        {SW::Export::SurfacePoint::exportedSurfacePointName("normal"), "Surface Point SW (normal)"},
        {SW::Export::SurfacePoint::exportedSurfacePointName("normal", 3), "Surface Point SW (normal) 3"},
        {SW::Export::SurfacePoint::exportedSurfacePointName("", 0), "Surface Point SW () 0"},
        {SW::Export::Geometry::cannotExportTrackWarning(),
         "Track will not be exported. Exporting track is only supported with \".fbx\" files."},
        {SW::Export::Geometry::cannotExportTrackWarning("obj"),
         "Track will not be exported. Exporting track is only supported with \".fbx\" files."},
        {SW::Export::Geometry::unsupportedExtDialogQuestion({"fbx", "obj"}, "stl"),
         "Supported extensions are fbx, obj. Save file as stl anyway?"},
        {SW::Export::Geometry::unsupportedExtDialogQuestion({"fbx"}, ""),
         "Supported extensions are fbx. Save file as  anyway?"},
        {SW::Export::Geometry::unsupportedExtDialogQuestion({}, "stl"),
         "Supported extensions are . Save file as stl anyway?"},
        {SW::Export::Geometry::unsupportedExtDialogOkText("stl"), "Save as stl file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(UIStrings, FeedbackAddressNamesTheSystemAndBothVersions)
{
    using SW::Feedback::OsFamily;
    const std::string form = "https://forms.corvane.invalid/feedback/viewform";
    struct Case {
        OsFamily os;
        const char* system;
    };
    // Linux and any other family are both reported as unsupported; only the system name changes
    // between these cases.
    for (const Case& c : {Case{OsFamily::MacOS, "macOS"}, Case{OsFamily::Windows, "Windows"},
                          Case{OsFamily::Linux, "Unsupported"}, Case{OsFamily::Other, "Unsupported"}}) {
        EXPECT_EQ(SW::Feedback::url(c.os, 24, 1, 0, 2023, 3, 0),
                  form + "?usp=pp_url&entry.948301021=" + c.system +
                      "&entry.135296504=24.1.0&entry.1496033696=2023.3.0");
    }
    // Version parts appear as given, negatives included: the first three numbers form the first
    // version in the address and the last three form the second.
    EXPECT_EQ(SW::Feedback::url(OsFamily::Windows, -1, 0, 10, 1, 22, 333),
              form + "?usp=pp_url&entry.948301021=Windows&entry.135296504=-1.0.10&entry.1496033696=1.22.333");
}

} // namespace
