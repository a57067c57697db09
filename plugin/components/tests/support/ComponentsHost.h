// The simulated host with one small effect whose controls hold what the components need: the Results
// topic over the test's tracker provider, the camera topic, and the "Export / Track" group with the
// export track's hidden streams.
#pragma once

#include "CameraHost.h"

#include "components/ResultsManager.h"
#include "components/TrackerProvider.h"
#include "components/camera/CameraManager.h"
#include "components/exports/ExportTrack.h"

#include "corvane/wn/PoseMath.h"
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

// The frames at which trackedEffect poses the model.
inline constexpr A_long trackedFrames[] = {3, 4, 6};

// The Euler angles of the pose at a tracked frame: turned about all three axes.
inline math::Vec3F knownAngles(A_long frame)
{
    const auto f = static_cast<float>(frame);
    return {0.1f * f, -0.05f * f, 0.3f - 0.02f * f};
}
// The pose at a tracked frame, in front of the camera.
inline math::Mat4F knownPose(A_long frame)
{
    const auto f = static_cast<float>(frame);
    return math::fromRotationAndTranslation(knownAngles(frame), {0.2f * f - 0.5f, 0.3f, -8.0f});
}

// The composition frame (at 30 a second) of a key on `layer`: where the composition shows it.
inline double compFrameOf(const hostsim::Layer& layer, const A_Time& key)
{
    return 30.0 *
        (static_cast<double>(key.value) / key.scale + static_cast<double>(layer.offset.value) / layer.offset.scale);
}

class ComponentsHost : public camera_test::CameraFixture<TestEffect> {
protected:
    // The effect "SolidWatch" on the layer "Clip" of a new 1920 x 1080 composition at 30 frames a
    // second, posed at the tracked frames unless `tracked` is false.
    hostsim::EffectInstance& trackedEffect(bool tracked)
    {
        if (!type) {
            makeDriver();
        }
        comp = &host.project().addComp("Comp", 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        auto& fx = host.applyEffect(*layer, *type, "SolidWatch");
        if (tracked) {
            inCommand(fx, [](framework::effect::PFEffect& effect) {
                components::ResultsManager::ModelMats mats;
                for (const A_long frame : trackedFrames) {
                    mats.insertOrAssign(utils::Frame{frame}, knownPose(frame));
                }
                components::ResultsManager::get().setModelMats(effect, mats);
            });
        }
        return fx;
    }

    // Gives the effect a custom camera that disagrees with the composition's camera, so an export's
    // camera check asks its question, which the user answers with Cancel.
    void disagreeingCamera(hostsim::EffectInstance& fx)
    {
        setSource(fx, camera_test::CameraSource::custom());
        setCommittedLens(fx, components::camera::CameraManager::EstimationMode::FIXED);
        const double pose[] = {10, -20, 5, 700, 300, -1800};
        for (std::size_t i = 0; i < std::size(pose); ++i) {
            stream(fx, camera_test::poseRows()[i]).value.one_d = pose[i];
        }
        host.project().createCamera(*comp, "Camera 1");
        host.scripts().answer("askWindow(uiStrings);", "2 false");
    }
};

// Points a fixture's effect, the one its events and commands go to, at another while this lives: a
// test ended early by an assertion still leaves the fixture's tear-down its own effect.
class EffectSwitch {
public:
    EffectSwitch(hostsim::EffectInstance*& current, hostsim::EffectInstance& other) : current_(current), own_(current)
    {
        current_ = &other;
    }
    ~EffectSwitch() { current_ = own_; }
    EffectSwitch(const EffectSwitch&) = delete;
    EffectSwitch& operator=(const EffectSwitch&) = delete;

private:
    hostsim::EffectInstance*& current_;
    hostsim::EffectInstance* const own_;
};

} // namespace components_test
