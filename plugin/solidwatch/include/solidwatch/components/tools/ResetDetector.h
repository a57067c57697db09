// The hidden "Reset Detector" slider at the start of the effect's layout, whose any reported change
// removes every tracking result and every linked-export keyframe of the instance. Stateless; main
// thread, in User Changed Param.
#pragma once

#include "framework/EcwElements.h"
#include "framework/effect/PFEffect.h"

namespace solidwatch::components {

class ResetDetector {
public:
    // Invisible, fixed in time, 0 to 42 with 0 as default; supervised through `onReset`.
    static void layout(framework::EcwSlider& slider);
    // Deletes the keyframes of the result streams, then of the linked exports' hidden streams, at every
    // frame; "State", the user keyframes and the focal lengths stay. A host failure ends it with the
    // removals done so far kept.
    static void onReset(framework::effect::PFEffect& effect);
};

} // namespace solidwatch::components
