// Texts built from values.
#include "uiStrings/UIStrings.h"

#include <cmath>

namespace uiStrings::UIStrings::MienWatch::Plugin {

std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime)
{
    return "Corvane MienWatch version: " + std::to_string(major) + "." + std::to_string(minor) + "." +
        std::to_string(patch) + " - " + std::string(buildTime);
}

} // namespace uiStrings::UIStrings::MienWatch::Plugin

namespace uiStrings::UIStrings::SolidWatch::Analysis {

std::string progress(utils::Percent percent)
{
    return "Analysis progress: " + std::to_string(std::lround(percent.value)) + "%";
}

} // namespace uiStrings::UIStrings::SolidWatch::Analysis
