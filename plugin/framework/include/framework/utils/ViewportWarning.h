// A warning drawn across the host's composition window in a custom-UI draw event: a red band of the
// window's full width, vertically centred, with white, centred, word-wrapped text sized from the
// window height.
#pragma once

#include "framework/effect/PFEffect.h"

#include "hostsdk/Effect.h"

#include <string_view>

namespace utils {

// Spelt so. Only the effect's in-data is used. Host and drawing failures raise after everything the
// call made has been released.
void drawViewportWaring(const framework::effect::PFEffect& effect, std::string_view text, const PF_EventExtra& extra);

} // namespace utils
