// Tracker providers of the tests. TestProvider builds a real core tracker over test inputs (a unit
// cube, a 1000 px camera on 1920 x 1080 frames, no images, no masks) and the effect's results storage,
// and keeps the tracker state between edits as the effect's state parameter would. RecordingProvider
// hands out a RecordingTracker and records which operation ran.
#pragma once

#include "RecordingTracker.h"
#include "TrackerHost.h"

#include "components/TrackerProvider.h"
#include "components/inputs/PFResultsStorage.h"
#include "framework/effect/PFEffect.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace components_test {

class TestProvider final : public components::TrackerProvider {
public:
    // The saved tracker state; none until the first edit.
    std::optional<corvane::wn::SolidWatchState> state;
    // The write-back of a full edit (user keyframes, then scale), run after the state is saved.
    std::function<void(framework::effect::PFEffect&, corvane::wn::MutableTracker&)> backsync;
    // The results storage of the next trackers; none: the effect's own.
    std::shared_ptr<corvane::wn::ResultsStorage> storage;
    int backsyncs = 0;

    std::shared_ptr<binding_test::CubeGeoInput> geo = std::make_shared<binding_test::CubeGeoInput>();
    std::shared_ptr<binding_test::TestCamera> camera = std::make_shared<binding_test::TestCamera>();
    std::shared_ptr<binding_test::TestImages> images = std::make_shared<binding_test::TestImages>();
    std::shared_ptr<binding_test::TestMasks> masks = std::make_shared<binding_test::TestMasks>();

    // A tracker restored from the saved state, deleted when `lifetime` terminates.
    corvane::wn::SolidWatchImpl& build(framework::effect::PFEffect& effect, const utils::Lifetime& lifetime)
    {
        std::shared_ptr<corvane::wn::ResultsStorage> results =
            storage ? storage : std::make_shared<components::inputs::PFResultsStorage>(effect);
        auto tracker = std::make_shared<corvane::wn::SolidWatchImpl>(geo, camera, images, masks, results, lifetime);
        // The object outlives every release of the lifetime, its core handle's included.
        lifetime.defer([tracker] {});
        tracker->deserialize(state);
        return *tracker;
    }

    void mutateTracker(framework::effect::PFEffect& effect, const Change& change) override
    {
        edit(effect, change, true);
    }
    void mutateTrackerNoBacksync(framework::effect::PFEffect& effect, const Change& change) override
    {
        edit(effect, change, false);
    }
    corvane::wn::Tracker& useTracker(framework::effect::PFEffect& effect, const utils::Lifetime& lifetime) override
    {
        return build(effect, lifetime);
    }
    using TrackerProvider::useTracker;
    std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect&) override { return geo; }
    // The components' tests hold no tracker across commands.
    std::shared_ptr<components::TrackerContainer> getSelfContainedTracker(framework::effect::PFEffect&) override
    {
        throw std::logic_error("The test provider offers no container.");
    }
    // Saves the tracker's state, as the effect's state parameter would; no write-back.
    void setTrackerForced(framework::effect::PFEffect&, corvane::wn::Tracker& tracker) override
    {
        state = dynamic_cast<corvane::wn::SolidWatchImpl&>(tracker).serialize();
    }

private:
    void edit(framework::effect::PFEffect& effect, const Change& change, bool withBacksync)
    {
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            corvane::wn::SolidWatchImpl& tracker = build(effect, lifetime);
            change(tracker);
            state = tracker.serialize();
            if (withBacksync) {
                ++backsyncs;
                if (backsync) {
                    backsync(effect, tracker);
                }
            }
        });
    }
};

class RecordingProvider final : public components::TrackerProvider {
public:
    RecordingTracker tracker;
    std::vector<std::string> calls;
    // Run before the change, as a provider failing to build its tracker would.
    std::function<void()> failure;

    void mutateTracker(framework::effect::PFEffect&, const Change& change) override { run("mutateTracker", change); }
    void mutateTrackerNoBacksync(framework::effect::PFEffect&, const Change& change) override
    {
        run("mutateTrackerNoBacksync", change);
    }
    corvane::wn::Tracker& useTracker(framework::effect::PFEffect&, const utils::Lifetime&) override
    {
        calls.push_back("useTracker");
        if (failure) {
            failure();
        }
        return tracker;
    }
    using TrackerProvider::useTracker;
    std::shared_ptr<corvane::wn::GeoInput> getGeoInput(framework::effect::Effect&) override
    {
        calls.push_back("getGeoInput");
        return nullptr;
    }
    std::shared_ptr<components::TrackerContainer> getSelfContainedTracker(framework::effect::PFEffect&) override
    {
        calls.push_back("getSelfContainedTracker");
        return nullptr;
    }
    void setTrackerForced(framework::effect::PFEffect&, corvane::wn::Tracker&) override
    {
        calls.push_back("setTrackerForced");
    }

private:
    void run(const std::string& name, const Change& change)
    {
        calls.push_back(name);
        if (failure) {
            failure();
        }
        change(tracker);
    }
};

} // namespace components_test
