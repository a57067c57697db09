// Reaching a kept instance from idle time for the tracking operations.
#pragma once

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"

#include <functional>

namespace solidwatch::components::tracking {

// Runs `block` inside a generic command of the instance, and passes what it raises on to the caller
// instead of leaving it to the command. Fails when the instance, its layer or its composition is gone.
void insideLiveInstance(const framework::effect::AEGPEffectConstructorArgs& instance,
                        const std::function<void(framework::effect::PFEffect&)>& block);

} // namespace solidwatch::components::tracking
