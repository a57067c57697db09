// The composition-window events of a rigid tracker instance: the instance's event context names the
// tool that owns the window (the pin tool, the surface-point picker, the running track), the event
// goes to it, and then the checks of every context run: the surface-mask tool, the idle-time guards
// and, on draw, the unsupported-layer warning. Keeps nothing between calls. Main thread, inside the
// host's event command.
#pragma once

#include "framework/effect/PFEffect.h"

#include "hostsdk/Effect.h"

namespace solidwatch::events {

// The stages in order; each does nothing where it does not apply, and a later stage runs also when an
// earlier one handled the event. A failing stage raises: what earlier stages did stays, later stages
// do not run. While the host's hand tool is engaged only draw events are routed.
void routeEvent(framework::effect::PFEffect& effect, PF_EventExtra& event);

} // namespace solidwatch::events
