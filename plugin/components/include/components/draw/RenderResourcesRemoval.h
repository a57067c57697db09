// The one way the components ask the overlay rendering to drop what it caches for a geometry (its GL
// objects and its surface-mask layout): queued on the rendering worker, never awaited. Tests may
// replace it.
#pragma once

#include "utils/Hash.h"

#include <functional>

namespace components::draw {

// Takes the topology hash (the first hash) of the geometry whose resources go.
using RenderResourcesRemoval = std::function<void(::utils::Hash topologyHash)>;

// The process-wide removal, replaceable.
RenderResourcesRemoval& renderResourcesRemoval();

} // namespace components::draw
