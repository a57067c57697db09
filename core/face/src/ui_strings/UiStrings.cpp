// The user-facing failure texts, filled with their numbers and texts.
#include "ui_strings/UiStrings.h"

namespace ui_strings {

std::string mienForgeCannotFindVersionSpecified(std::int32_t asked, std::int32_t newest)
{
    // Only an asked version above the newest gets the newer-file text; any other, equal to the
    // newest included, gets the old-file text, e.g. asked 5, newest 3 picks the first and asked 3,
    // newest 3 the second.
    if (asked > newest)
        return "Failed to load facial data of the version specified in the project (" + std::to_string(asked) +
            "). The latest supported version of geometry in the currently installed version of MienForge is " +
            std::to_string(newest) + ". Looks like you opened a file created with a newer version of MienForge.";
    return "Failed to load facial data for the version specified in the project (" + std::to_string(asked) +
        "). Looks like you opened a very old file. You can try opening it with an older version of MienForge.";
}

std::string trackingNotEnoughFeaturesCommon(std::int32_t first, std::int32_t last)
{
    // Both frame numbers are printed as given, with no check that first comes before last.
    return "There are not enough features to track the object from frame " + std::to_string(first) + " to frame " +
        std::to_string(last) +
        ". Please check that the object is not in the area excluded by a mask. Possibly the object is too small.";
}

std::string trackingPrecalcFormatDoesntMatch(std::uint64_t fileWidth, std::uint64_t fileHeight,
                                             std::uint64_t imageWidth, std::uint64_t imageHeight)
{
    // Sizes print as width x height, e.g. 1920 and 1080 give "(1920x1080)".
    return "Analysis file format (" + std::to_string(fileWidth) + "x" + std::to_string(fileHeight) +
        ") doesn't match image format (" + std::to_string(imageWidth) + "x" + std::to_string(imageHeight) + ").";
}

std::string trackingPrecalcLoad(std::string const& error)
{
    // The error text is appended unchanged after the colon.
    return "Analysis file can't be loaded. With error: " + error;
}

std::string precalcWrongVersionError(std::uint64_t found, std::uint64_t expected)
{
    // Unlike the other texts it starts in lower case and ends without a full stop.
    return "the analysis file version (" + std::to_string(found) + ") doesn't match the expected version (" +
        std::to_string(expected) + ")";
}

} // namespace ui_strings
