// The "Camera Management" topic of the effect's controls: the stored source and its popup, the lens
// rows, the focal length and film sizes in millimetres, the custom camera's pose and its export.
#include "components/PositionSlider.h"
#include "components/camera/CameraManager.h"

#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

// A slider labelled `label`, time-varying as asked.
CameraManager::SliderSetup labelled(std::string_view label, bool timeVarying)
{
    return [label, timeVarying](framework::EcwSlider& slider) {
        slider.setup([&](framework::EcwSliderSetupProps& props) {
            props.name = label;
            props.timeVarying = timeVarying;
        });
    };
}

// The custom camera's position and rotation, on the host's axes, keyable.
void poseGroup(framework::EcwTopic& group)
{
    const auto& pose = Ids::PositionGroup::get();
    group.setup([](framework::EcwTopicSetupProps& props) {
        props.name = texts::position;
        props.startCollapsed = true;
    });
    const auto named = [](std::string_view label) {
        return [label](auto& element) { element.setup([&](auto& props) { props.name = label; }); };
    };
    positionSlider(group, pose.positionX.enabled, named(texts::positionX));
    positionSlider(group, pose.positionY.enabled, named(texts::positionY));
    positionSlider(group, pose.positionZ.enabled, named(texts::positionZ));
    framework::angle(group, pose.rotationX.enabled, named(texts::rotationX));
    framework::angle(group, pose.rotationY.enabled, named(texts::rotationY));
    framework::angle(group, pose.rotationZ.enabled, named(texts::rotationZ));
}

} // namespace

void CameraManager::layout(framework::EcwContainer& container, std::shared_ptr<TrackerProvider> provider) const
{
    const Ids& ids = Ids::get();
    const auto& focal = Ids::FocalLength::get();
    framework::topic(container, ids.root, [&](framework::EcwTopic& topic) {
        topic.setup([](framework::EcwTopicSetupProps& props) {
            props.name = texts::camera;
            props.startCollapsed = true;
        });
        framework::arbitrary(topic, ids.sourceBackend, std::make_shared<CameraSourceArbitraryParamHandler>(),
                             [](framework::EcwArbitrary& backend) {
                                 backend.setup([](framework::EcwSetupProps& props) {
                                     props.visibility = framework::EcwVisibility::INVISIBLE;
                                     props.timeVarying = false;
                                 });
                             });
        sourcePopup(topic);
        // The user's pick and the mode in force: both over the lens layout, Fixed at first, not keyable.
        const auto lensRow = [this](framework::EcwPopup& popup) {
            popup.setup([this](framework::EcwPopupSetupProps& props) {
                props.timeVarying = false;
                props.layout = estimationModeLayout;
                props.defaultOption = fixedOptionID;
            });
        };
        framework::popup(topic, ids.estimateCamera, [&](framework::EcwPopup& lens) {
            lensRow(lens);
            lens.setupProps.name = texts::EstimationMode::name;
            lens.setupProps.onChange = [this, provider](framework::effect::PFEffect& effect) {
                onEstimationModeChanged(effect, *provider);
            };
        });
        framework::popup(topic, ids.committedEstimationMode, [&](framework::EcwPopup& committed) {
            lensRow(committed);
            committed.setupProps.visibility = framework::EcwVisibility::INVISIBLE;
        });
        framework::checkbox(topic, ids.estimateFocalLength, [](framework::EcwCheckbox& estimate) {
            estimate.setup([](framework::EcwCheckboxSetupProps& props) {
                props.name = texts::estimateFocalLength;
                props.timeVarying = false;
                props.valueUpdatable = true;
            });
        });
        framework::checkbox(topic, ids.trackFocalLength, [this, provider](framework::EcwCheckbox& track) {
            track.setup([this, provider](framework::EcwCheckboxSetupProps& props) {
                props.name = texts::trackFocalLength;
                props.timeVarying = false;
                props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                    onTrackWithFocalLengthChanged(effect, *provider);
                };
            });
        });
        focalLengthSlider(topic, focal.fixed, labelled(texts::focalLength, false));
        focalLengthSlider(topic, focal.zoom, labelled(texts::focalLength, true));
        filmSizeSlider(topic, ids.horizontalFilmSize.enabled, [this](framework::EcwSlider& slider) {
            labelled(texts::horizontalFilmSize, false)(slider);
            slider.setupProps.defaultValue = horizontalFilmSizeDefault;
        });
        filmSizeSlider(topic, ids.verticalFilmSize.enabled, [this](framework::EcwSlider& slider) {
            labelled(texts::verticalFilmSize, false)(slider);
            slider.setupProps.defaultValue = verticalFilmSizeDefault;
        });
        framework::topic(topic, Ids::PositionGroup::get().root, poseGroup);
        exportButton(topic);
    });
}

void CameraManager::focalLengthSlider(framework::EcwContainer& container, const params::ParamId& id,
                                      const SliderSetup& setup) const
{
    framework::slider(container, id, [&](framework::EcwSlider& slider) {
        slider.setup([this](framework::EcwSliderSetupProps& props) {
            props.sliderMin = focalLengthSliderMin;
            props.sliderMax = focalLengthSliderMax;
            props.validMin = focalLengthValidMin;
            props.validMax = focalLengthValidMax;
            props.defaultValue = focalLengthDefault;
        });
        setup(slider);
    });
}

void CameraManager::filmSizeSlider(framework::EcwContainer& container, const params::ParamId& id,
                                   const SliderSetup& setup) const
{
    framework::slider(container, id, [&](framework::EcwSlider& slider) {
        slider.setup([this](framework::EcwSliderSetupProps& props) {
            props.sliderMin = filmSizeSliderMin;
            props.sliderMax = filmSizeSliderMax;
            props.timeVarying = false;
        });
        setup(slider);
    });
}

} // namespace components::camera
