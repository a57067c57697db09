// The simulated host with one small effect whose controls hold what the components need: the Results
// topic over the test's tracker provider, the camera topic, and the "Export / Track" group with the
// export track's hidden streams.
#pragma once

#include "CameraHost.h"

#include "components/ResultsManager.h"
#include "components/TrackerProvider.h"
#include "components/camera/CameraManager.h"
#include "components/exports/ExportTrack.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <functional>
#include <memory>

namespace components_test {

// The effect above; a test's scripted layout adds its controls after the fixed ones.
class TestEffect final : public plugintest::ScriptedEffect {
public:
    std::shared_ptr<components::TrackerProvider> provider;
    // Custom-UI events with their record, when no block of inCommand is waiting for the event.
    std::function<void(framework::effect::PFEffect&, PF_EventExtra&)> routing;

    TestEffect() : ScriptedEffect("ComponentsTest") {}

    void event(framework::effect::PFEffect& effect, PF_EventExtra& extra) override
    {
        if (routing && !onEvent) {
            routing(effect, extra);
        } else {
            ScriptedEffect::event(effect, extra);
        }
    }

    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::ResultsParameters::get().root,
                         components::ResultsManager::get().layout(provider));
        components::camera::CameraManager::get().layout(root, provider);
        framework::topic(root, params::ExportParameters::Track::get().root,
                         components::exports::ExportTrack::get().layout(provider));
        ScriptedEffect::ecwLayout(root);
    }
};

class ComponentsHost : public camera_test::CameraFixture<TestEffect> {};

} // namespace components_test
