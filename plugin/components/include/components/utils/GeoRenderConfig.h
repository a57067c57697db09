// Reading an instance's appearance value from its controls.
#pragma once

#include "components/draw/GeoRenderConfig.h"

namespace framework::effect {
class PFEffect;
}

namespace components::utils {

// Reads the instance's appearance controls and brush radius at the command's time; host failures
// propagate. Main and render threads.
draw::GeoRenderConfig getGeoRenderConfig(framework::effect::PFEffect& effect);

} // namespace components::utils
