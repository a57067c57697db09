// The tracked model drawn into the rendered frame when the user asks for the wireframe as an effect:
// the model at the current frame off screen into a pixel buffer, then into a new host world that the
// framework's Smart Render lays over the input. Host render threads.
#pragma once

#include "components/draw/DrawMeshRecipe.h"
#include "framework/effect/PFEffect.h"
#include "utils/Lifetime.h"

#include "hostsdk/Effect.h"

#include <cstdint>

namespace solidwatch::draw {

// The world to lay over the output, or null when "Render wireframe as effect" is off (nothing is then
// allocated). The pixel buffer and the world's record live on `scratch`, which must end after the
// command's lifetime (the framework ends it after the output is made); the world is disposed when the
// command's lifetime ends, also when filling it fails.
PF_EffectWorld* drawOverlayImpl(const utils::Lifetime& scratch, framework::effect::PFEffect& effect);

// The drawing of the model at the effect's current layer frame into `buffer` (width × height × 4
// bytes) with the effect's appearance. The tracker read for it is deleted before the call returns,
// also on failure; the geometry lives in the effect's command lifetime.
::components::draw::DrawMeshRecipe buildOverlayDrawRecipe(framework::effect::PFEffect& effect, std::uint8_t* buffer,
                                                          std::int32_t width, std::int32_t height);

} // namespace solidwatch::draw
