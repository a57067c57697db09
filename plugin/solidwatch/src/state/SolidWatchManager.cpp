// The "State" parameter and the tracker for reading.
#include "solidwatch/state/SolidWatchManager.h"

#include "solidwatch/state/TrackerBuilding.h"

#include "solidwatch/state/SolidWatchStateArbitraryParamHandler.h"

#include "components/inputs/PFResultsStorage.h"
#include "params/SolidWatchParams.h"

namespace solidwatch::state {

// Declares "State" as an arbitrary parameter with its own handler. It is invisible and not
// time-varying, so a single value stands for all times.
void SolidWatchManager::layout(framework::EcwContainer& container)
{
    framework::arbitrary(container, params::SolidWatchParams::get().state,
                         std::make_shared<SolidWatchStateArbitraryParamHandler>(), [](framework::EcwArbitrary& state) {
                             state.setup([](framework::EcwSetupProps& props) {
                                 props.visibility = framework::EcwVisibility::INVISIBLE;
                                 props.timeVarying = false;
                             });
                         });
}

// Builds a new tracker for lifetime from the effect's current inputs and the command's stored
// state, writing results through PFResultsStorage. makeTracker defers the tracker's destruction,
// so the returned reference must not be used after lifetime ends.
corvane::wn::SolidWatchImpl& SolidWatchManager::useSolidWatch(framework::effect::PFEffect& effect,
                                                              const utils::Lifetime& lifetime)
{
    // If "State" was never set, a default state is used instead.
    const corvane::wn::SolidWatchState state = commandState(effect);
    const TrackerInputs inputs = makeInputs(effect);
    auto storage = std::make_shared<::components::inputs::PFResultsStorage>(effect);
    corvane::wn::SolidWatchImpl& tracker = makeTracker(inputs, std::move(storage), lifetime);
    tracker.deserialize(state);
    return tracker;
}

} // namespace solidwatch::state
