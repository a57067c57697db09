// The edit protocol.
#include "solidwatch/state/SolidWatchProvider.h"

#include "solidwatch/state/TrackerBuilding.h"

#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/draw/SolidWatchGeoRenderModel.h"
#include "solidwatch/state/SolidWatchContainer.h"
#include "solidwatch/state/SolidWatchManager.h"
#include "solidwatch/state/SolidWatchStateArbitraryParamHandler.h"

#include "ae/aegp/ParamStream.h"
#include "components/KeyframeManager.h"
#include "components/inputs/PFResultsStorage.h"
#include "params/SolidWatchParams.h"

namespace solidwatch::state {
namespace {

using corvane::wn::SolidWatchState;

// Returns the "State" parameter from the command's param array.
framework::param::Param& stateParam(framework::effect::PFEffect& effect)
{
    return effect.paramArray().get(params::SolidWatchParams::get().state);
}

// Sets the project stream's value of "State", a change the host can undo.
void writeStateStream(ae::aegp::NonTimeVariableView& view, corvane::wn::SolidWatchImpl& tracker)
{
    view.setArbValue(std::make_shared<SolidWatchState>(tracker.serialize()));
}

} // namespace

// Creates one instance for the process on first call. Every caller shares this same shared_ptr.
const std::shared_ptr<SolidWatchProvider>& SolidWatchProvider::get()
{
    static const std::shared_ptr<SolidWatchProvider> provider = std::make_shared<SolidWatchProvider>();
    return provider;
}

std::unique_ptr<::components::draw::GeoRenderModel>
SolidWatchProvider::geoRenderModel(corvane::wn::Tracker& tracker, framework::effect::PFEffect& effect)
{
    return std::make_unique<draw::SolidWatchGeoRenderModel>(tracker, effect);
}

// Results are written into the effect through PFResultsStorage.
void SolidWatchProvider::mutateTracker(framework::effect::PFEffect& effect, const Change& change)
{
    mutateTracker(effect, change, std::make_shared<::components::inputs::PFResultsStorage>(effect));
}

// Performs the read, change and write cycle inside one temporary lifetime. It builds a tracker
// from the current inputs, loads "State" from the project stream, runs change, writes the state
// back, then pushes keyframes and scale to their parameters. The tracker, the stream and the view
// all end together with that lifetime.
void SolidWatchProvider::mutateTracker(framework::effect::PFEffect& effect, const Change& change,
                                       std::shared_ptr<corvane::wn::ResultsStorage> storage)
{
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // "State" is read and written through the stream, not through the command's param copy, so
        // the write is a project change.
        const std::shared_ptr<ae::aegp::ParamStream> stream = stateParam(effect).toStream();
        ae::aegp::NonTimeVariableView view(*stream);
        const TrackerInputs inputs = makeInputs(effect);
        corvane::wn::SolidWatchImpl& tracker = makeTracker(inputs, std::move(storage), lifetime);
        // The host value read is released before the change runs.
        utils::withTemporaryLifetime([&](const utils::Lifetime& reading) {
            const std::shared_ptr<SolidWatchState> stored = view.getArbValue<SolidWatchState>(reading);
            // A missing stored value loads a default state.
            tracker.deserialize(stored ? *stored : SolidWatchState{});
        });
        // If change throws, none of the writes below run, and the stream keeps its old value.
        change(tracker);
        writeStateStream(view, tracker);
        ::components::KeyframeManager::get().setKeyframes(effect, tracker.keyframes());
        components::geo::GeoManager::get().setScale(effect, tracker.scale());
    });
}

// Runs the same cycle on the command's param copy through its disposable value. There is no stream
// view, and keyframes and scale are not synced.
void SolidWatchProvider::mutateTrackerNoBacksync(framework::effect::PFEffect& effect, const Change& change)
{
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const auto param = stateParam(effect).toArbitrary<SolidWatchStateArbitraryParamHandler::Value>();
        const TrackerInputs inputs = makeInputs(effect);
        auto storage = std::make_shared<::components::inputs::PFResultsStorage>(effect);
        corvane::wn::SolidWatchImpl& tracker = makeTracker(inputs, std::move(storage), lifetime);
        // An unset value loads as a default state.
        tracker.deserialize(restorable(param->getPrimitiveDisposableValue()));
        change(tracker);
        param->setPrimitiveDisposableValue(tracker.serialize());
    });
}

// Builds a fresh tracker for this lifetime each time it is called.
corvane::wn::Tracker& SolidWatchProvider::useTracker(framework::effect::PFEffect& effect,
                                                     const utils::Lifetime& lifetime)
{
    return SolidWatchManager::useSolidWatch(effect, lifetime);
}

std::shared_ptr<corvane::wn::GeoInput> SolidWatchProvider::getGeoInput(framework::effect::Effect& effect)
{
    return components::geo::GeoManager::get().getGeoInput(effect);
}

// The container deserializes the state as read now, so later edits to "State" do not reach it.
std::shared_ptr<::components::TrackerContainer>
SolidWatchProvider::getSelfContainedTracker(framework::effect::PFEffect& effect)
{
    return std::make_shared<SolidWatchContainer>(commandState(effect));
}

// If the tracker is not a SolidWatchImpl, the reference dynamic_cast throws std::bad_cast. This
// path writes the state and keyframes, but unlike mutateTracker it leaves scale untouched.
void SolidWatchProvider::setTrackerForced(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker)
{
    auto& solidWatch = dynamic_cast<corvane::wn::SolidWatchImpl&>(tracker);
    const std::shared_ptr<ae::aegp::ParamStream> stream = stateParam(effect).toStream();
    ae::aegp::NonTimeVariableView view(*stream);
    writeStateStream(view, solidWatch);
    ::components::KeyframeManager::get().setKeyframes(effect, solidWatch.keyframes());
}

} // namespace solidwatch::state
