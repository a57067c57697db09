// The texts of the effects, grouped by effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace uiStrings::UIStrings {

namespace SolidWatch::Plugin {
inline constexpr std::string_view name = "SolidWatch";
inline constexpr std::string_view description = "Corvane SolidWatch";
inline constexpr std::string_view matchName = "SolidWatch";
} // namespace SolidWatch::Plugin

namespace MienWatch::Plugin {
inline constexpr std::string_view name = "MienWatch";
inline constexpr std::string_view description = "Corvane MienWatch";
inline constexpr std::string_view matchName = "MienWatch";
// "Corvane MienWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace MienWatch::Plugin

} // namespace uiStrings::UIStrings
