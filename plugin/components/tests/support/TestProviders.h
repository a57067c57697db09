// Tracker providers of the tests. TestProvider builds a real core tracker over test inputs (a unit
// cube, a 1000 px camera on 1920 x 1080 frames, no images, no masks) and the effect's results storage,
// and keeps the tracker state between edits as the effect's state parameter would. RecordingProvider
// hands out a RecordingTracker and records which operation ran. Their containers hold one tracker
// across commands: TestContainer a real one over the test inputs, RecordingContainer the provider's
// RecordingTracker.
#pragma once

#include "RecordingTracker.h"
#include "TrackerHost.h"

#include "components/Proxies.h"
#include "components/TrackerProvider.h"
#include "components/draw/TrackerGeoRenderModel.h"
#include "components/inputs/PFResultsStorage.h"
#include "framework/effect/PFEffect.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace components_test {

// A real tracker over the test inputs, restored from a saved state. Only its results storage is bound
// by `get` (the effect's results of the command, or the test's storage); the other inputs stay the
// test's. Records how often it was bound; `onTerminate` hears of its termination.
class TestContainer final : public components::TrackerContainer {
public:
    TestContainer(const binding_test::TrackerHostInputs& inputs, const std::optional<corvane::wn::SolidWatchState>& state,
                  std::shared_ptr<corvane::wn::ResultsStorage> fixedStorage, std::function<void()> onTerminate)
        : onTerminate_(std::move(onTerminate)), fixedStorage_(std::move(fixedStorage)),
          results_(std::make_shared<components::ProxyResultsStorage>(std::make_shared<components::InvalidResultsStorage>())),
          tracker_(std::make_shared<corvane::wn::SolidWatchImpl>(inputs.geo, inputs.camera, inputs.images, inputs.masks,
                                                                 results_, definition_.lifetime()))
    {
        tracker_->deserialize(state);
    }

    corvane::wn::MutableTracker& get(const utils::Lifetime& lifetime, std::shared_ptr<corvane::wn::GeoInput>,
                                     std::shared_ptr<corvane::wn::TrackerCameraInput>,
                                     std::shared_ptr<corvane::wn::ImageInput>, std::shared_ptr<corvane::wn::Mask2DInput>,
                                     std::shared_ptr<corvane::wn::ResultsStorage> results) override
    {
        ++binds;
        results_->setTarget(fixedStorage_ ? fixedStorage_ : std::move(results));
        // The proxy, not the container: a click that misses the model drops the container before the
        // command's span ends.
        lifetime.defer([results = results_] { results->setTarget(std::make_shared<components::InvalidResultsStorage>()); });
        return *tracker_;
    }
    void terminate() override
    {
        definition_.terminate();
        onTerminate_();
    }

    int binds = 0;

private:
    std::function<void()> onTerminate_;
    utils::LifetimeDefinition definition_;
    std::shared_ptr<corvane::wn::ResultsStorage> fixedStorage_;
    std::shared_ptr<components::ProxyResultsStorage> results_;
    std::shared_ptr<corvane::wn::SolidWatchImpl> tracker_;
};

// The RecordingTracker of a recording provider, bound and terminated on record.
class RecordingContainer final : public components::TrackerContainer {
public:
    RecordingContainer(RecordingTracker& tracker, std::vector<std::string>& calls) : tracker_(tracker), calls_(calls) {}

    corvane::wn::MutableTracker& get(const utils::Lifetime& lifetime, std::shared_ptr<corvane::wn::GeoInput>,
                                     std::shared_ptr<corvane::wn::TrackerCameraInput>,
                                     std::shared_ptr<corvane::wn::ImageInput>, std::shared_ptr<corvane::wn::Mask2DInput>,
                                     std::shared_ptr<corvane::wn::ResultsStorage>) override
    {
        calls_.push_back("get");
        lifetime.defer([this] { calls_.push_back("unbound"); });
        return tracker_;
    }
    void terminate() override { calls_.push_back("terminate"); }

private:
    RecordingTracker& tracker_;
    std::vector<std::string>& calls_;
};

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

    // A view over `tracker`, its geometry made in the effect's command lifetime.
    std::unique_ptr<components::draw::GeoRenderModel> geoRenderModel(corvane::wn::Tracker& tracker,
                                                                     framework::effect::PFEffect& effect) override
    {
        return std::make_unique<components::draw::TrackerGeoRenderModel>(tracker, effect.lifetime());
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
    // A container restored from the saved state; the last one made stays reachable for the test.
    std::shared_ptr<components::TrackerContainer> getSelfContainedTracker(framework::effect::PFEffect&) override
    {
        auto made = std::make_shared<TestContainer>(binding_test::TrackerHostInputs{geo, camera, images, masks, nullptr},
                                                    state, storage, [this] { ++terminatedContainers; });
        lastContainer = made;
        return made;
    }
    // The last container made (weakly: its owner decides how long it lives), and how many ended.
    std::weak_ptr<TestContainer> lastContainer;
    int terminatedContainers = 0;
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

    // A view over the tracker given, recorded.
    std::unique_ptr<components::draw::GeoRenderModel> geoRenderModel(corvane::wn::Tracker& tracker,
                                                                     framework::effect::PFEffect& effect) override
    {
        calls.push_back("geoRenderModel");
        return std::make_unique<components::draw::TrackerGeoRenderModel>(tracker, effect.lifetime());
    }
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
        return std::make_shared<RecordingContainer>(tracker, calls);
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
