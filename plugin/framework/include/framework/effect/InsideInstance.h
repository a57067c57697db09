// Work on a kept effect instance from outside its commands (idle time, a job's step, an event
// monitor): the instance is found again and the work runs inside a generic host call of it, with a
// view of that call. Main thread only.
#pragma once

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"

#include <functional>

namespace framework::effect {

// What becomes of a failure of the block, and of a missing instance.
enum class BlockFailure {
    // The generic command's failure, which the host shows as that command's error; a missing instance
    // answers false.
    ShownByTheHost,
    // Raised to the caller, and so is a missing instance: InstanceGoneException.
    Raised,
};

// Finds the instance again on a lifetime of its own and runs `block` inside its generic host call.
// False, and nothing run, when the instance, its layer or its composition is gone, or its data is flat.
bool insideInstance(const AEGPEffectConstructorArgs& instance, const std::function<void(PFEffect&)>& block,
                    BlockFailure failure = BlockFailure::ShownByTheHost);

// The same for work that must not take flat data for a gone instance: where the instance stands, the
// block having run only when Found. A block failure is the generic command's, shown by the host.
InstanceState insideInstanceUnlessFlat(const AEGPEffectConstructorArgs& instance,
                                       const std::function<void(PFEffect&)>& block);

} // namespace framework::effect
