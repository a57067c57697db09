// The replaceable source of the brush radius.
#include "components/draw/BrushRadius.h"

#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"

#include <cmath>

namespace components::draw {

// The source is created once, on the first call, and never deleted, so the returned reference
// stays valid until the program exits. Its default reads the brush-radius slider and rounds it to
// the nearest integer, halves away from zero (2.5 → 3).
BrushRadiusSource& brushRadius()
{
    static BrushRadiusSource* const source = new BrushRadiusSource([](framework::effect::PFEffect& effect) {
        const double value =
            effect.paramArray().get(params::SurfaceMaskParameters::get().brushRadius).toSlider()->value();
        return static_cast<std::int32_t>(std::lround(value));
    });
    return *source;
}

} // namespace components::draw
