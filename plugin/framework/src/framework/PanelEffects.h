// Which instance each effect id text sent to the panel stands for. The panel returns the text of the
// state it shows with every click, but the text names a position on a layer, which another instance
// may hold by the time the click is handled; the instance is found by what was kept of it instead.
// Main thread only, but for the clearing at Global Setdown, which the host may send on any thread: a
// call from another thread is refused with an illegal-state error.
#pragma once

#include "framework/effect/AEGPEffect.h"

#include <optional>
#include <string>

namespace framework {

// The panel was sent the state of `instance` under `effectId`.
void notePanelEffect(const std::string& effectId, const effect::AEGPEffectConstructorArgs& instance);
// The instance of the latest state sent under `effectId`; none for a text never sent.
std::optional<effect::AEGPEffectConstructorArgs> panelEffect(const std::string& effectId);
// Global Setdown: no instance is left for a text to stand for. Any thread.
void forgetPanelEffects();

} // namespace framework
