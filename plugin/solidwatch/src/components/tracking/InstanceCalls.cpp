// Reaching a kept instance from idle time.
#include "InstanceCalls.h"

#include "../analysis/AnalysisInternals.h"

#include "utils/Exceptions.h"

#include <exception>

namespace solidwatch::components::tracking {

void insideLiveInstance(const framework::effect::AEGPEffectConstructorArgs& instance,
                        const std::function<void(framework::effect::PFEffect&)>& block)
{
    // The block's exception is caught and kept inside the instance call, so it leaves that call
    // normally and is rethrown only after insideInstance returns.
    std::exception_ptr failure;
    const bool found = analysis::insideInstance(instance, [&](framework::effect::PFEffect& effect) {
        try {
            block(effect);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // A missing instance is reported before any kept failure of the block.
    if (!found) {
        throw utils::IllegalStateException("The effect no longer exists.");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace solidwatch::components::tracking
