// The one way the components ask the overlay rendering to drop the GL resources it caches for a
// geometry: queued on the rendering worker, never awaited. The overlay rendering installs the real
// removal; until then there is nothing to drop and the default does nothing. Tests replace it.
#pragma once

#include "utils/Hash.h"

#include <functional>

namespace components::draw {

// Takes the topology hash (the first hash) of the geometry whose resources go.
using RenderResourcesRemoval = std::function<void(utils::Hash topologyHash)>;

// The process-wide removal, replaceable.
RenderResourcesRemoval& renderResourcesRemoval();

} // namespace components::draw
