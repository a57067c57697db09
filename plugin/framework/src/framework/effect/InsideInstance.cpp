// Running a block inside a generic host call of a kept instance.
#include "framework/effect/InsideInstance.h"

#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <exception>

namespace framework::effect {

bool insideInstance(const AEGPEffectConstructorArgs& instance, const std::function<void(PFEffect&)>& block,
                    BlockFailure failure)
{
    std::exception_ptr raised;
    const bool found = utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const auto effect = getEffect(instance, lifetime);
        if (!effect) {
            return false;
        }
        (*effect)->hostEffect()->callGeneric([&](const ae::InData& inData, const ae::OutData& outData,
                                                 ae::Params& params, const utils::Lifetime& command) {
            PFEffect view(inData, outData, params, instance.ecwParamInfoStorage, command);
            if (failure == BlockFailure::ShownByTheHost) {
                block(view);
                return;
            }
            try {
                block(view);
            } catch (...) {
                raised = std::current_exception();
            }
        });
        return true;
    });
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

} // namespace framework::effect
