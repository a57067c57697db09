// Running a block inside a generic host call of a kept instance.
#include "framework/effect/InsideInstance.h"

#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <exception>

namespace framework::effect {

namespace {

// Where the instance stands; the block ran inside its generic host call when Found. With Raised, the
// block's failure is caught into `raised`.
InstanceState runInside(const AEGPEffectConstructorArgs& instance, const std::function<void(PFEffect&)>& block,
                        BlockFailure failure, std::exception_ptr& raised)
{
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const FoundInstance found = findInstance(instance, lifetime);
        // With no live effect, the block never runs, and the state (for example Flat) is returned
        // as found.
        if (!found.effect) {
            return found.state;
        }
        found.effect->hostEffect()->callGeneric([&](const ae::InData& inData, const ae::OutData& outData,
                                                    ae::Params& params, const utils::Lifetime& command) {
            PFEffect view(inData, outData, params, instance.ecwParamInfoStorage, command);
            // The block's exception leaves through the host's generic call.
            if (failure == BlockFailure::ShownByTheHost) {
                block(view);
                return;
            }
            // The exception is kept and rethrown only after the host call has returned.
            try {
                block(view);
            } catch (...) {
                raised = std::current_exception();
            }
        });
        return InstanceState::Found;
    });
}

} // namespace

bool insideInstance(const AEGPEffectConstructorArgs& instance, const std::function<void(PFEffect&)>& block,
                    BlockFailure failure)
{
    std::exception_ptr raised;
    const bool found = runInside(instance, block, failure, raised) == InstanceState::Found;
    // Only Raised throws. In ShownByTheHost mode a missing instance just gives false.
    if (failure == BlockFailure::Raised) {
        if (!found) {
            throw InstanceGoneException();
        }
        if (raised) {
            std::rethrow_exception(raised);
        }
    }
    return found;
}

InstanceState insideInstanceUnlessFlat(const AEGPEffectConstructorArgs& instance,
                                       const std::function<void(PFEffect&)>& block)
{
    std::exception_ptr unused;
    // The block's failures go through the host, and the caller gets the state so it can tell Flat
    // from gone.
    return runInside(instance, block, BlockFailure::ShownByTheHost, unused);
}

} // namespace framework::effect
