// The idle and death hooks the host calls. Each refcon is a stable reference (utils/StableReference.h)
// to a HookFunction that its registrant keeps; the callbacks never release it.
#pragma once

#include "hostsdk/General.h"

#include <functional>

namespace ae::aegp {

using HookFunction = std::function<void()>;

// A refcon for either hook: a new stable reference to the function, disposed by the registrant with
// utils::disposeStableReference.
void* newHookRefcon(HookFunction function);

// Run the refcon's function. A null refcon ("Function in Idle Hook can't be null") and every failure
// of the function, fatal ones included, are printed on standard error; both always answer 0. The idle
// hook leaves the host's maximum sleep time as it is.
A_Err idleHookCallback(AEGP_GlobalRefcon globalRefcon, AEGP_IdleRefcon refcon, A_long* maxSleep);
A_Err deathHookCallback(AEGP_GlobalRefcon globalRefcon, AEGP_DeathRefcon refcon);

} // namespace ae::aegp
