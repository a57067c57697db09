// Stages 5 and 6: what every idle event of the instance checks, whatever tool owns the window.
#include "EventStages.h"

#include "solidwatch/components/analysis/AnalysisUIData.h"

#include "components/camera/CameraManager.h"
#include "framework/effect/AEGPEffect.h"
#include "params/SolidWatchParams.h"

#include <algorithm>

namespace solidwatch::events {

// Trace: the checkbox is on and frame 40 is recorded. With the composition at 40, the checkbox
// stays on. Moving to 41 unchecks it and records 41. A missing record counts as a different frame.
void guardFocalLengthEstimation(framework::effect::PFEffect& effect, const PF_EventExtra&)
{
    const params::ParamId& checkbox = params::SolidWatchParams::CameraManager::get().estimateFocalLength;
    // With the checkbox off, nothing is read or written.
    if (!effect.paramArray().get(checkbox).toCheckbox()->value()) {
        return;
    }
    const ::components::camera::CameraManager& cameras = ::components::camera::CameraManager::get();
    const ::components::camera::CameraManager::Properties properties = cameras.cameraManagementProperties(effect);
    const std::optional<utils::Frame> estimatedAt = properties.flEstimationFrame();
    const utils::Frame frame = effect.currentLayerFrame().value;
    if (!estimatedAt || *estimatedAt != frame) {
        cameras.resetEstimateFocalLengthCheckbox(effect);
        properties.flEstimationFrame(frame);
    }
}

void registerWithRunningAnalysis(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    namespace analysis = components::analysis;
    const analysis::AnalysisProperties properties = analysis::properties(effect);
    const auto running = analysis::getAnalysisUIData(properties);
    if (!running) {
        return;
    }
    // key.key names the stored entry. The entry's effects list the instances that show the run.
    const auto& [key, entry] = *running;
    const framework::effect::AEGPEffectConstructorArgs self = framework::effect::keptIdentity(effect);
    // Instances are compared with sameInstance, so an instance that is already listed is never
    // added a second time.
    const bool shown = std::ranges::any_of(
        entry.effects, [&](const auto& other) { return framework::effect::sameInstance(other, self); });
    if (!shown) {
        // The entry is copied, extended and written back whole under the same key.
        analysis::AnalysisUIData extended = entry;
        extended.effects.push_back(self);
        analysis::setAnalysisUIData(properties, key.key, std::move(extended));
    }
    // Marked handled on every idle event while an analysis runs, whether or not this instance was
    // added.
    markHandled(event);
}

} // namespace solidwatch::events
