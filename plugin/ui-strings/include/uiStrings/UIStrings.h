// The texts of the effects, grouped by effect.
#pragma once

#include "utils/Percent.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace uiStrings::UIStrings {

namespace SolidWatch::Plugin {
inline constexpr std::string_view name = "SolidWatch";
inline constexpr std::string_view description = "Corvane SolidWatch";
inline constexpr std::string_view matchName = "SolidWatch";
} // namespace SolidWatch::Plugin

// The clip analysis buttons and the progress shown on "Cancel" while an analysis runs.
namespace SolidWatch::Analysis {
inline constexpr std::string_view analyse = "Analyse";
inline constexpr std::string_view cancel = "Cancel";
// "Analysis progress: " + the percentage rounded to the nearest integer + "%".
std::string progress(utils::Percent percent);
} // namespace SolidWatch::Analysis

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

// The question asked when a chosen model file is far too small or too large for its layer.
namespace SolidWatch::GeoManager::ScaleQuestion {
inline constexpr std::string_view title = "SolidWatch Geometry Scale";
inline constexpr std::string_view tooSmall =
    "The 3D-model looks very small in the frame. Do you want it to be automatically scaled?";
inline constexpr std::string_view tooBig =
    "The 3D-model looks too big for the frame. Do you want it to be automatically scaled?";
inline constexpr std::string_view yes = "Yes";
inline constexpr std::string_view no = "No";
} // namespace SolidWatch::GeoManager::ScaleQuestion

// The geometry source popups: the source, the primitive kind and each primitive's title.
namespace SolidWatch::GeoManager::Source {
inline constexpr std::string_view name = "Source";
inline constexpr std::string_view file = "File";
inline constexpr std::string_view primitive = "Primitive";
} // namespace SolidWatch::GeoManager::Source

namespace SolidWatch::GeoManager::Primitive {
inline constexpr std::string_view name = "Primitive Type";
} // namespace SolidWatch::GeoManager::Primitive

namespace SolidWatch::GeoManager::Primitive::Plane {
inline constexpr std::string_view title = "Plane";
} // namespace SolidWatch::GeoManager::Primitive::Plane

namespace SolidWatch::GeoManager::Primitive::Cube {
inline constexpr std::string_view title = "Cube";
} // namespace SolidWatch::GeoManager::Primitive::Cube

namespace SolidWatch::GeoManager::Primitive::Sphere {
inline constexpr std::string_view title = "Sphere";
} // namespace SolidWatch::GeoManager::Primitive::Sphere

namespace SolidWatch::GeoManager::Primitive::Cylinder {
inline constexpr std::string_view title = "Cylinder";
} // namespace SolidWatch::GeoManager::Primitive::Cylinder

namespace SolidWatch::GeoManager::Primitive::Head {
inline constexpr std::string_view title = "Head";
} // namespace SolidWatch::GeoManager::Primitive::Head

namespace MienWatch::Plugin {
inline constexpr std::string_view name = "MienWatch";
inline constexpr std::string_view description = "Corvane MienWatch";
inline constexpr std::string_view matchName = "MienWatch";
// "Corvane MienWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace MienWatch::Plugin

} // namespace uiStrings::UIStrings
