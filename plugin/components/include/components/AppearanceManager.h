// The "Appearance" topic of the rigid tracker's controls: how the tracked geometry, its pins and its
// surface mask are drawn, and how near a click must come to a pin to hit it. Its readers pull the
// values; no control has a change action. One process-wide object without state.
#pragma once

#include "framework/EcwElements.h"

namespace framework::effect {
class PFEffect;
}

namespace components {

class AppearanceManager {
public:
    static const AppearanceManager& get();

    // Names the topic "Appearance", starts it collapsed and adds its fourteen controls.
    void layout(framework::EcwTopic& topic) const;

    // Both read the running command's parameters, at the command's time.
    // Whether "Backface Culling" is on.
    bool backfaceCulling(framework::effect::PFEffect& effect) const;
    // The pin pick radius in screen pixels ("Mouse pin radius", shown as "Handle area").
    double tolerance(framework::effect::PFEffect& effect) const;

private:
    AppearanceManager() = default;
};

} // namespace components
