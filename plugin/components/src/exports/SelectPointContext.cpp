/*
 * The event context that marks an effect as picking a surface point.
 */
#include "components/exports/SelectPointContext.h"

namespace components::exports {

const EventContext SELECT_POINT_CONTEXT{"SELECT_POINT"};

} // namespace components::exports
