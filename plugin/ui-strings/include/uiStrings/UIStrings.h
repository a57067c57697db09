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

namespace SolidWatch::Results {
inline constexpr std::string_view results = "Results";
inline constexpr std::string_view rotationX = "Rotation X";
inline constexpr std::string_view rotationY = "Rotation Y";
inline constexpr std::string_view rotationZ = "Rotation Z";
inline constexpr std::string_view positionX = "Position X";
inline constexpr std::string_view positionY = "Position Y";
inline constexpr std::string_view positionZ = "Position Z";
} // namespace SolidWatch::Results

namespace MienWatch::Plugin {
inline constexpr std::string_view name = "MienWatch";
inline constexpr std::string_view description = "Corvane MienWatch";
inline constexpr std::string_view matchName = "MienWatch";
// "Corvane MienWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace MienWatch::Plugin

} // namespace uiStrings::UIStrings
