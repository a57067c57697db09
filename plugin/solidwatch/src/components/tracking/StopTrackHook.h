// While a track runs, any left-button, right-button or key press in the host application is taken
// as a request to stop it: an application-wide event monitor swallows the press and asks for the
// stop on the next idle tick. Main thread, outside commands.
#pragma once

#include "framework/effect/AEGPEffect.h"

namespace solidwatch::components::tracking {

// Installs the instance's monitor and keeps its handle in the instance's data under
// "TrackerStopper"/"handle". Fails, storing none, when the platform gives no monitor or the
// instance is gone.
void installStopTrackHook(const framework::effect::AEGPEffectConstructorArgs& instance);
// Removes the instance's monitor, if it has one, and stores none. Fails when the instance is gone.
void removeStopTrackHook(const framework::effect::AEGPEffectConstructorArgs& instance);

} // namespace solidwatch::components::tracking
