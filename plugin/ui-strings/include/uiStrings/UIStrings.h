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

namespace SolidWatch::Masks {
inline constexpr std::string_view group = "2D Mask";
inline constexpr std::string_view layer = "Layer";
} // namespace SolidWatch::Masks

namespace SolidWatch::Masks::Channel {
inline constexpr std::string_view name = "Channel";
inline constexpr std::string_view red = "Red";
inline constexpr std::string_view green = "Green";
inline constexpr std::string_view blue = "Blue";
inline constexpr std::string_view alpha = "Alpha";
inline constexpr std::string_view luminance = "Luminance";
inline constexpr std::string_view hue = "Hue";
inline constexpr std::string_view lightness = "Lightness";
inline constexpr std::string_view saturation = "Saturation";
} // namespace SolidWatch::Masks::Channel

namespace MienWatch::Plugin {
inline constexpr std::string_view name = "MienWatch";
inline constexpr std::string_view description = "Corvane MienWatch";
inline constexpr std::string_view matchName = "MienWatch";
// "Corvane MienWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace MienWatch::Plugin

} // namespace uiStrings::UIStrings
