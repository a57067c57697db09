// The "Position" group of the camera topic: the custom camera's position and rotations on the host's
// axes, editable and keyable, each after a greyed twin that shows the pose of the camera in use at the
// current frame. The custom camera shows its editable rows, any other source the twins.
#include "components/camera/CameraManager.h"

#include "CameraRows.h"
#include "HostCamera.h"
#include "components/PositionSlider.h"

#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

// Which value of the host pose a twin shows.
struct PoseValue {
    bool rotation;
    int component; // 0, 1, 2: X, Y, Z
};

} // namespace

void CameraManager::poseGroup(framework::EcwContainer& container) const
{
    const auto& pose = Ids::PositionGroup::get();
    framework::topic(container, pose.root, [&](framework::EcwTopic& group) {
        group.setup([](framework::EcwTopicSetupProps& props) {
            props.name = texts::position;
            props.startCollapsed = true;
        });
        // Each twin reads the camera in use again: every row updates on its own.
        const auto twin = [this](std::string_view label, PoseValue shown) {
            return [this, label, shown](auto& element) {
                element.setup([label](auto& props) { declareTwin(props, label); });
                element.ui([this, shown](auto& ui, framework::effect::PFEffect& effect) {
                    ui.hidden = useCustom(effect);
                    const math::RotationAndTranslation hostPose =
                        hostPoseAt(*getCameraInput(effect), effect.currentLayerFrame().value);
                    const math::Vec3F& values = shown.rotation ? hostPose.rot : hostPose.tr;
                    ui.value = static_cast<double>(values.a[static_cast<std::size_t>(shown.component)]);
                });
            };
        };
        const auto editable = [this](std::string_view label) {
            return [this, label](auto& element) {
                element.setup([label](auto& props) { props.name = label; });
                element.ui([this](auto& ui, framework::effect::PFEffect& effect) { ui.hidden = !useCustom(effect); });
            };
        };
        const struct {
            const params::MaybeDisabledParamID& id;
            std::string_view label;
            int component;
        } positions[] = {{pose.positionX, texts::positionX, 0},
                         {pose.positionY, texts::positionY, 1},
                         {pose.positionZ, texts::positionZ, 2}},
          rotations[] = {{pose.rotationX, texts::rotationX, 0},
                         {pose.rotationY, texts::rotationY, 1},
                         {pose.rotationZ, texts::rotationZ, 2}};
        for (const auto& row : positions) {
            positionSlider(group, row.id.disabled, twin(row.label, {false, row.component}));
            positionSlider(group, row.id.enabled, editable(row.label));
        }
        for (const auto& row : rotations) {
            framework::angle(group, row.id.disabled, twin(row.label, {true, row.component}));
            framework::angle(group, row.id.enabled, editable(row.label));
        }
    });
}

} // namespace components::camera
