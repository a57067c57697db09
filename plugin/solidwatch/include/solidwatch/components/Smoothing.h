// The "Smoothing" group of the effect's controls: four sliders for the rigid tracker's smoothing
// coefficients (depth, screen-plane translations, rotations, focal length). The coefficients live in
// the tracker state; a slider change writes its value there through one tracker edit, and nothing sets
// a slider from the state. Stateless; main thread, in User Changed Param.
#pragma once

#include "framework/EcwElements.h"

namespace solidwatch::components {

class Smoothing {
public:
    // Names the topic and has it start collapsed, then adds the four sliders: 0 to 1, default 0, two
    // decimals, fixed in time, each supervised by its edit.
    static void layout(framework::EcwTopic& topic);
};

} // namespace solidwatch::components
