// Two button groups of the panel toolbar that act on the pose and the pins of the current frame:
// "Center geo" (CenterGeo) places the model in front of the frame's camera; "Toggle pins" and
// "Clear pins" (PinManager) pin or unpin every pin of the frame, or remove all pins. Each click is one
// edit of the effect's tracker. Stateless; main thread, inside the panel's host commands.
#pragma once

#include "corvane/wn/SolidWatch.h"
#include "framework/cep/Toolbar.h"
#include "framework/effect/PFEffect.h"

#include <cstdint>
#include <functional>

namespace solidwatch::components {

class CenterGeo {
public:
    // Adds "Center Geo", enabled when the tracker has geometry.
    static std::function<void(framework::Group&)> layout(corvane::wn::Tracker& tracker);

    // A frame that is no keyframe becomes one (identity pose; its focal length as the zoom focal
    // length in the zoom mode); then the geometry is centred in front of the camera, the frame's pins
    // spring back onto the new pose and the current frame's exports follow.
    static void onCenterModelMatClick(framework::effect::PFEffect& effect);
};

class PinManager {
public:
    // Adds "Toggle Pins", then "Clear Pins", both enabled when there are pins.
    static std::function<void(framework::Group&)> layout(std::uint64_t pinsCount);

    // On a keyframe (the frame becomes one with its pose first): every pin of the frame disabled, or
    // enabled when all of them are disabled. Other frames keep theirs.
    static void onTogglePinsClick(framework::effect::PFEffect& effect);
    // Every pin of every frame removed; keyframes and poses stay.
    static void onClearPinsClick(framework::effect::PFEffect& effect);
};

} // namespace solidwatch::components
