// The "Camera Management" topic of the effect's controls: the stored source and its popup, the lens
// rows with their estimation boxes, the focal length and film sizes in millimetres, the custom
// camera's pose and its export.
#include "components/camera/CameraManager.h"

#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

} // namespace

void CameraManager::layout(framework::EcwContainer& container, std::shared_ptr<TrackerProvider> provider) const
{
    framework::topic(container, Ids::get().root, [&](framework::EcwTopic& topic) {
        topic.setup([](framework::EcwTopicSetupProps& props) {
            props.name = texts::camera;
            props.startCollapsed = true;
        });
        framework::arbitrary(topic, Ids::get().sourceBackend, std::make_shared<CameraSourceArbitraryParamHandler>(),
                             [](framework::EcwArbitrary& backend) {
                                 backend.setup([](framework::EcwSetupProps& props) {
                                     props.visibility = framework::EcwVisibility::INVISIBLE;
                                     props.timeVarying = false;
                                 });
                             });
        sourcePopup(topic);
        lensRows(topic, provider);
        focalLengthAndFilmRows(topic, provider);
        poseGroup(topic);
        exportButton(topic);
    });
}

void CameraManager::lensRows(framework::EcwContainer& container, const std::shared_ptr<TrackerProvider>& provider) const
{
    const Ids& ids = Ids::get();
    // The user's pick and the mode in force: both over the lens layout, Fixed at first, not keyable.
    const auto lensSetup = [this](framework::EcwPopupSetupProps& props) {
        props.timeVarying = false;
        props.layout = estimationModeLayout;
        props.defaultOption = fixedOptionID;
    };
    // Only the custom camera has a lens of its own to set up.
    const auto hiddenUnlessCustom = [this](framework::EcwUIProps& ui, framework::effect::PFEffect& effect) {
        ui.hidden = !useCustom(effect);
    };
    framework::popup(container, ids.estimateCamera, [&](framework::EcwPopup& lens) {
        lens.setup(lensSetup);
        lens.setup([&](framework::EcwPopupSetupProps& props) {
            props.name = texts::EstimationMode::name;
            props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                onEstimationModeChanged(effect, *provider);
            };
        });
        lens.ui(hiddenUnlessCustom);
    });
    framework::popup(container, ids.committedEstimationMode, [&](framework::EcwPopup& committed) {
        committed.setup(lensSetup);
        committed.setupProps.visibility = framework::EcwVisibility::INVISIBLE;
    });
    framework::checkbox(container, ids.estimateFocalLength, [&](framework::EcwCheckbox& estimate) {
        estimate.setup([this](framework::EcwCheckboxSetupProps& props) {
            props.name = texts::estimateFocalLength;
            props.timeVarying = false;
            props.valueUpdatable = true;
            // Ticked: the frame at which the focal length is estimated, whatever the source.
            props.onChange = [this](framework::effect::PFEffect& effect) {
                const bool on = effect.paramArray().get(Ids::get().estimateFocalLength).toCheckbox()->value();
                cameraManagementProperties(effect).flEstimationFrame(
                    on ? std::optional<utils::Frame>(effect.currentLayerFrame().value) : std::nullopt);
            };
        });
        estimate.ui(hiddenUnlessCustom);
    });
    framework::checkbox(container, ids.trackFocalLength, [this, provider](framework::EcwCheckbox& track) {
        track.setup([this, provider](framework::EcwCheckboxSetupProps& props) {
            props.name = texts::trackFocalLength;
            props.timeVarying = false;
            props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                onTrackWithFocalLengthChanged(effect, *provider);
            };
        });
        // Follows the committed lens, not the user's pick.
        track.ui([this](framework::EcwUIProps& ui, framework::effect::PFEffect& effect) { ui.hidden = !isZoom(effect); });
    });
}

} // namespace components::camera
