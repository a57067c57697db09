// The tracker works on the layer's pixels as the composition shows them only when the layer is the
// composition's size and untransformed: any other layer gets a warning over the composition window.
#pragma once

#include "framework/effect/PFEffect.h"
#include "math/Vec.h"

#include "hostsdk/Effect.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace solidwatch::events {

// What the check reads of the effect's layer at the current frame.
struct LayerPlacement {
    std::int32_t compWidth = 0;
    std::int32_t compHeight = 0;
    math::Vec3D position;
    math::Vec3D anchorPoint;
    // Percent.
    math::Vec2D scale;
    // Degrees.
    float rotation = 0;
    // The host's layer flag bits.
    std::int32_t flags = 0;
    // The layer's size in pixels.
    std::int32_t layerWidth = 0;
    std::int32_t layerHeight = 0;
};

// The warning's text, first rule winning: an adjustment layer; a size other than the composition's;
// a position or anchor point other than the composition's centre (whole pixels, the fraction dropped),
// a rotation other than 0 or a scale other than 100 % (NaN counts as other). None for a supported layer.
std::optional<std::string_view> unsupportedLayerText(const LayerPlacement& placement);

// Reads the placement of the effect's layer at the command's frame.
LayerPlacement layerPlacement(framework::effect::PFEffect& effect);

// Draws the text into the composition window for a draw event there that may draw, and handles the
// event; other events and supported layers draw nothing.
void drawUnsupportedLayerWarning(framework::effect::PFEffect& effect, PF_EventExtra& event);

} // namespace solidwatch::events
