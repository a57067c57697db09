// How an effect's controls and tools reach its tracker. The rigid tracker effect implements both
// interfaces; the components only call them, and their tests run over test providers.
#pragma once

#include "components/draw/GeoRenderModel.h"
#include "corvane/wn/ResultsStorage.h"
#include "corvane/wn/SolidWatch.h"
#include "corvane/wn/TrackerInputs.h"
#include "utils/Lifetime.h"

#include <concepts>
#include <functional>
#include <memory>

namespace framework::effect {
class Effect;
class PFEffect;
}

namespace components {

class TrackerContainer;

class TrackerProvider {
public:
    // One edit of the tracker.
    using Change = std::function<void(corvane::wn::MutableTracker&)>;

    virtual ~TrackerProvider() = default;

    // The view through which the overlay draws `tracker` (one this provider handed out) for the effect;
    // valid while the tracker lives.
    virtual std::unique_ptr<draw::GeoRenderModel> geoRenderModel(corvane::wn::Tracker& tracker,
                                                                 framework::effect::PFEffect& effect) = 0;

    // Builds the effect's tracker, restores it from the saved state, runs `change`, saves the state
    // and writes the user keyframes and the geometry scale back into the effect.
    virtual void mutateTracker(framework::effect::PFEffect& effect, const Change& change) = 0;
    // As mutateTracker, without writing the user keyframes or the scale back.
    virtual void mutateTrackerNoBacksync(framework::effect::PFEffect& effect, const Change& change) = 0;
    // The effect's tracker for reading, owned by `lifetime`.
    virtual corvane::wn::Tracker& useTracker(framework::effect::PFEffect& effect,
                                             const ::utils::Lifetime& lifetime) = 0;
    // The effect's geometry input.
    virtual std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect& effect) = 0;
    // A tracker restored from the saved state that outlives the command, its inputs bound for a span at a
    // time; the caller terminates it.
    virtual std::shared_ptr<TrackerContainer> getSelfContainedTracker(framework::effect::PFEffect& effect) = 0;
    // Makes `tracker` (one this provider's container holds) the effect's saved state and writes the user
    // keyframes back; the scale is left as it is.
    virtual void setTrackerForced(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) = 0;

    // The result of `reader` over the effect's tracker, which lives for the call only. Implementations
    // keep it visible with `using TrackerProvider::useTracker;`.
    template <class F>
    requires std::invocable<F&, corvane::wn::Tracker&>
    auto useTracker(framework::effect::PFEffect& effect, F&& reader)
    {
        return ::utils::withTemporaryLifetime(
            [&](const ::utils::Lifetime& lifetime) { return reader(useTracker(effect, lifetime)); });
    }
};

// One long-lived tracker of an effect instance whose inputs are bound for a span at a time.
class TrackerContainer {
public:
    virtual ~TrackerContainer() = default;

    // The tracker with its inputs bound to the given ones until `lifetime` terminates.
    virtual corvane::wn::MutableTracker&
    get(const ::utils::Lifetime& lifetime, std::shared_ptr<corvane::wn::GeoInput> geo,
        std::shared_ptr<corvane::wn::TrackerCameraInput> camera, std::shared_ptr<corvane::wn::ImageInput> images,
        std::shared_ptr<corvane::wn::Mask2DInput> mask, std::shared_ptr<corvane::wn::ResultsStorage> results) = 0;
    // Ends the container's own lifetime, deleting its tracker.
    virtual void terminate() = 0;
};

} // namespace components
