// The event context of surface-point picking: while an effect is in it, composition-window clicks
// choose the point a surface-point export follows.
#pragma once

#include "components/EventContext.h"

namespace components::exports {

// "SELECT_POINT".
extern const EventContext SELECT_POINT_CONTEXT;

} // namespace components::exports
