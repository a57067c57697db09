// The simulated host with one small effect whose controls hold what the components need: the Results
// topic over the test's tracker provider, the camera group's lens popup, film size and focal lengths,
// and the export track's hidden streams.
#pragma once

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include "components/PositionSlider.h"
#include "components/ResultsManager.h"
#include "components/TrackerProvider.h"
#include "components/camera/CameraManager.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <memory>

namespace components_test {

// The effect above; a test's scripted layout adds its controls after the fixed ones.
class TestEffect final : public plugintest::ScriptedEffect {
public:
    std::shared_ptr<components::TrackerProvider> provider;

    TestEffect() : ScriptedEffect("ComponentsTest") {}

    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::ResultsParameters::get().root,
                         components::ResultsManager::get().layout(provider));
        const auto& camera = params::SolidWatchParams::CameraManager::get();
        const auto& focal = params::SolidWatchParams::CameraManager::FocalLength::get();
        framework::popup(root, camera.committedEstimationMode, [](framework::EcwPopup& popup) {
            popup.setup([](framework::EcwPopupSetupProps& props) {
                props.name = "Committed Estimation Mode";
                props.layout = components::camera::CameraManager::estimationModeLayout();
            });
        });
        framework::slider(root, camera.horizontalFilmSize.enabled, [](framework::EcwSlider& slider) {
            slider.setup([](framework::EcwSliderSetupProps& props) { props.defaultValue = 36.0; });
        });
        for (const params::ParamId& id : {focal.fixed, focal.zoom}) {
            framework::slider(root, id, [](framework::EcwSlider& slider) {
                slider.setup([](framework::EcwSliderSetupProps& props) {
                    props.sliderMax = 1000.0;
                    props.defaultValue = 35.0;
                });
            });
        }
        const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
        components::positionSlider(root, hidden.positionX);
        components::positionSlider(root, hidden.positionY);
        ScriptedEffect::ecwLayout(root);
    }
};

class ComponentsHost : public plugintest::EffectHost<TestEffect> {};

} // namespace components_test
