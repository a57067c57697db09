// The surface-mask brush radius of an instance, in window pixels, as the viewport tools keep it. Until
// they provide it, the default reads the instance's "Brush Radius" slider, rounded; tests may replace it.
#pragma once

#include <cstdint>
#include <functional>

namespace framework::effect {
class PFEffect;
}

namespace components::draw {

using BrushRadiusSource = std::function<std::int32_t(framework::effect::PFEffect&)>;

// The process-wide source, replaceable.
BrushRadiusSource& brushRadius();

} // namespace components::draw
