// While a track runs, any left-button, right-button or key press in the host application is taken
// as a request to stop it: an application-wide event monitor swallows the press and asks for the
// stop on the next idle tick. Main thread, outside commands.
#pragma once

#include "appkit/AppKit.h"
#include "framework/effect/AEGPEffect.h"
#include "utils/ObjectHandles.h"

namespace solidwatch::components::tracking {

// An installed hook: the platform's monitor and its entry in the handle table.
struct StopTrackHook {
    appkit::MonitorHandle monitor;
    utils::ObjectHandle entry = 0;
};

// Installs the instance's monitor, keeps its handle in the instance's data under
// "TrackerStopper"/"handle" and answers both. Fails, storing none, when the platform gives no
// monitor or the instance is gone.
StopTrackHook setStopTrackHook(const framework::effect::AEGPEffectConstructorArgs& instance);
// Removes the instance's monitor, if it has one, and stores none. Fails when the instance is gone.
void removeStopTrackHook(const framework::effect::AEGPEffectConstructorArgs& instance);
// Removes an installed hook without the instance (which may be gone); removing twice does nothing.
void removeStopTrackHook(const StopTrackHook& hook);

} // namespace solidwatch::components::tracking
