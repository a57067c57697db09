// The edit protocol of the rigid tracker effect: every read or change of an instance's tracker builds
// a core tracker over the instance's inputs, restores it from "State" and deletes it when the
// operation's lifetime ends; a change writes the state back and brings the "Keyframe" keys and the
// "Scale" slider in line with the tracker. Stateless; main thread, inside host commands of the effect.
#pragma once

#include "components/TrackerProvider.h"
#include "corvane/wn/ResultsStorage.h"
#include "framework/effect/PFEffect.h"

#include <memory>

namespace solidwatch::state {

class SolidWatchProvider final : public ::components::TrackerProvider {
public:
    // The one process-wide provider.
    static const std::shared_ptr<SolidWatchProvider>& get();

    // A new SolidWatchGeoRenderModel over both.
    std::unique_ptr<::components::draw::GeoRenderModel> geoRenderModel(corvane::wn::Tracker& tracker,
                                                                       framework::effect::PFEffect& effect) override;
    // With a new results storage over the effect, made before anything else.
    void mutateTracker(framework::effect::PFEffect& effect, const Change& change) override;
    // The same edit over `storage`: the state is read and written through the "State" stream, the
    // value read is released before `change` runs; a change that throws writes nothing.
    void mutateTracker(framework::effect::PFEffect& effect, const Change& change,
                       std::shared_ptr<corvane::wn::ResultsStorage> storage);
    // Reads and writes the command's own "State" value (the host takes it as changed); nothing else.
    void mutateTrackerNoBacksync(framework::effect::PFEffect& effect, const Change& change) override;
    corvane::wn::Tracker& useTracker(framework::effect::PFEffect& effect, const utils::Lifetime& lifetime) override;
    using TrackerProvider::useTracker;
    std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect& effect) override;
    std::shared_ptr<::components::TrackerContainer> getSelfContainedTracker(framework::effect::PFEffect& effect) override;
    // `tracker` must be a SolidWatchImpl (std::bad_cast before anything is written otherwise).
    void setTrackerForced(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) override;
};

} // namespace solidwatch::state
