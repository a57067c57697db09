// The simulated host with an effect whose controls are the camera topic, and the helpers of tests that
// set an effect's camera up: its stored source, its committed lens and a view of it outside commands.
#pragma once

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include "components/camera/CameraManager.h"
#include "components/camera/TrackerCameraInputs.h"
#include "components/exports/ExportTrack.h"

#include "framework/effect/AEGPEffect.h"
#include "hostsim/NewRun.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace camera_test {

using components::camera::CameraManager;
using solidwatch::actions::camera::CameraSource;

class CameraEffect final : public plugintest::ScriptedEffect {
public:
    // The tracker the lens handlers edit; set before the driver is made.
    std::shared_ptr<components::TrackerProvider> provider;

    CameraEffect() : ScriptedEffect("CameraTest") {}

    void ecwLayout(framework::EcwContainer& root) override
    {
        CameraManager::get().layout(root, provider);
        // The hidden streams that the lens handlers' export synchronisation rewrites.
        framework::topic(root, params::ExportParameters::Track::get().root,
                         components::exports::ExportTrack::get().layout(provider));
        ScriptedEffect::ecwLayout(root);
    }
};

inline const CameraManager& manager()
{
    return CameraManager::get();
}

inline const params::SolidWatchParams::CameraManager& cameraIds()
{
    return params::SolidWatchParams::CameraManager::get();
}

inline const params::SolidWatchParams::CameraManager::FocalLength& focal()
{
    return params::SolidWatchParams::CameraManager::FocalLength::get();
}

inline const params::SolidWatchParams::CameraManager::PositionGroup& pose()
{
    return params::SolidWatchParams::CameraManager::PositionGroup::get();
}

// The custom camera's six pose rows: rotations X, Y, Z, then positions X, Y, Z.
inline std::vector<params::ParamId> poseRows()
{
    return {pose().rotationX.enabled, pose().rotationY.enabled, pose().rotationZ.enabled,
            pose().positionX.enabled, pose().positionY.enabled, pose().positionZ.enabled};
}

template <class Effect>
class CameraFixture : public plugintest::EffectHost<Effect> {
protected:
    using Host = plugintest::EffectHost<Effect>;
    using Host::Host;

    void TearDown() override
    {
        kept_.terminate();
        Host::TearDown();
    }

    ae::aegp::Layer::ID effectLayerId() const { return {this->layer->id, {this->comp->item->id}}; }
    static ae::aegp::Layer::ID idOf(const hostsim::Layer& layer) { return {layer.id, {layer.comp->item->id}}; }
    static std::shared_ptr<CameraSource> cameraSourceOf(const hostsim::Layer& camera)
    {
        return std::make_shared<CameraSource::Camera>(idOf(camera));
    }

    // The tracker camera inputs of the effect's layer, as the camera source makes them.
    std::shared_ptr<corvane::wn::TrackerCameraInput> layerInput(const hostsim::Layer& camera) const
    {
        return std::make_shared<components::camera::LayerCameraInput>(effectLayerId(), idOf(camera));
    }
    std::shared_ptr<corvane::wn::TrackerCameraInput> activeInput() const
    {
        return std::make_shared<components::camera::ActiveCameraInput>(effectLayerId());
    }
    std::shared_ptr<corvane::wn::TrackerCameraInput> customInput(hostsim::EffectInstance& fx)
    {
        std::optional<framework::effect::AEGPEffectConstructorArgs> args;
        this->inCommand(
            fx, [&](framework::effect::PFEffect& effect) { args.emplace(framework::effect::sublimate(effect)); });
        return std::make_shared<components::camera::CustomCameraInput>(*args, args->id.layerID);
    }

    // Stores the source in "Source Backend", as a pick in the source popup does.
    void setSource(hostsim::EffectInstance& fx, const std::shared_ptr<CameraSource>& source)
    {
        this->inCommand(fx, [&](framework::effect::PFEffect& effect) {
            effect.paramArray()
                .get(cameraIds().sourceBackend)
                .template toArbitrary<std::shared_ptr<CameraSource>>()
                ->setPrimitiveDisposableValue(source);
        });
    }

    std::shared_ptr<CameraSource> storedSource(hostsim::EffectInstance& fx)
    {
        std::shared_ptr<CameraSource> source;
        this->inCommand(fx, [&](framework::effect::PFEffect& effect) {
            source = effect.paramArray()
                         .get(cameraIds().sourceBackend)
                         .template toArbitrary<std::shared_ptr<CameraSource>>()
                         ->getPrimitiveDisposableValue();
        });
        return source;
    }

    // The lens mode in force: the committed row at the mode's position in the lens layout.
    void setCommittedLens(hostsim::EffectInstance& fx, CameraManager::EstimationMode mode)
    {
        const framework::PopupOptionID option{static_cast<std::int32_t>(mode)};
        this->stream(fx, cameraIds().committedEstimationMode).value.one_d =
            framework::requireRawIndexOf(CameraManager::get().estimationModeLayout, option);
    }

    // The instance outside commands, on a lifetime that ends with the test.
    std::shared_ptr<framework::effect::AEGPEffect> keptView(hostsim::EffectInstance& fx)
    {
        std::optional<framework::effect::AEGPEffectConstructorArgs> args;
        this->inCommand(
            fx, [&](framework::effect::PFEffect& effect) { args.emplace(framework::effect::sublimate(effect)); });
        auto effect = framework::effect::getEffect(*args, kept_.lifetime());
        if (!effect) {
            throw std::runtime_error("The test effect is gone.");
        }
        return *effect;
    }

    // Saves the project and runs the test `childTest` in a new run of this executable, where
    // `openSavedProject` opens it again.
    void reopenInNewRun(const std::string& childTest)
    {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("camera-project-" + std::to_string(getpid()) + ".json"))
                .string();
        this->host.saveProject(file);
        EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=" + childTest}, {{savedProjectVariable, file}}), 0);
        std::filesystem::remove(file);
    }

    // In the new run of `reopenInNewRun`: the saved project in this host, and its composition; null in
    // any other run.
    hostsim::Comp* openSavedProject()
    {
        const char* file = std::getenv(savedProjectVariable);
        if (!file) {
            return nullptr;
        }
        this->makeDriver();
        this->host.loadProject(file);
        this->comp = this->host.project().items().at(0)->comp.get();
        return this->comp;
    }

private:
    static constexpr const char* savedProjectVariable = "CAMERA_TEST_SAVED_PROJECT";

    utils::LifetimeDefinition kept_;
};

using CameraHost = CameraFixture<CameraEffect>;

} // namespace camera_test
