// The appearance settings of an effect instance as one immutable value, read from its appearance
// controls for every overlay draw and render-time overlay.
#pragma once

#include "utils/HashCode.h"
#include "utils/RGBA.h"

#include <cstdint>
#include <string>

namespace components::draw {

struct GeoRenderConfig {
    // Alpha of the wireframe before adaptive opacity, 0 to 1.
    double wireframeOpacity = 0;
    // Scale the alpha by the model's size on screen.
    bool adaptiveOpacity = false;
    ::utils::RGBA wireframeColor{};
    ::utils::RGBA enabledPinColor{};
    ::utils::RGBA disabledPinColor{};
    // The line from a pin to its projected surface point.
    ::utils::RGBA residualColor{};
    // The brush outline is its complement.
    ::utils::RGBA surfaceMaskColor{};
    double surfaceMaskOpacity = 0;
    // Wireframe lines, residual lines and the brush outline.
    double lineWidth = 0;
    // Radius of a pin's circle, window pixels.
    double pinsSize = 0;
    // Radius of the brush outline, window pixels.
    double brushRadius = 0;
    bool backfaceCulling = false;
    bool litWireframe = false;

    friend bool operator==(const GeoRenderConfig&, const GeoRenderConfig&) = default;
    std::int32_t hashCode() const;
    // "GeoRenderConfig(wireframeOpacity=..., ..., litWireframe=...)", fields in declaration order.
    std::string toString() const;
};

} // namespace components::draw

template <>
struct std::hash<components::draw::GeoRenderConfig> : utils::HashCodeHasher {};
