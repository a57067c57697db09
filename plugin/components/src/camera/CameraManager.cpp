#include "components/camera/CameraManager.h"

#include "params/SolidWatchParams.h"
#include "utils/Exceptions.h"

namespace components::camera {

CameraManager::EstimationMode CameraManager::focalLengthEstimationMode(framework::effect::Effect& effect)
{
    const framework::PopupOption option =
        effect.paramArray()
            .get(params::SolidWatchParams::CameraManager::get().committedEstimationMode)
            .toPopup(estimationModeLayout())
            ->getValue();
    const auto* mode = option.obj.tryAs<EstimationMode>();
    if (!mode) {
        throw utils::IllegalStateException("The estimation mode popup holds no mode: " + option.toString());
    }
    return *mode;
}

bool CameraManager::isZoom(framework::effect::Effect& effect)
{
    return focalLengthEstimationMode(effect) == EstimationMode::ZOOM;
}

float CameraManager::horizontalFilmSize(framework::effect::Effect& effect)
{
    const auto& id = params::SolidWatchParams::CameraManager::get().horizontalFilmSize.enabled;
    return static_cast<float>(effect.paramArray().get(id).toSlider()->value());
}

const framework::PopupLayout& CameraManager::estimationModeLayout()
{
    static const framework::PopupLayout layout{{framework::PopupGroup{{
        framework::PopupOption::fromObject(EstimationMode::CAMERA, "Camera"),
        framework::PopupOption::fromObject(EstimationMode::FIXED, "Fixed"),
        framework::PopupOption::fromObject(EstimationMode::ZOOM, "Zoom"),
    }}}};
    return layout;
}

std::string toString(CameraManager::EstimationMode mode)
{
    switch (mode) {
    case CameraManager::EstimationMode::CAMERA:
        return "CAMERA";
    case CameraManager::EstimationMode::FIXED:
        return "FIXED";
    case CameraManager::EstimationMode::ZOOM:
        return "ZOOM";
    }
    return "EstimationMode(" + std::to_string(static_cast<int>(mode)) + ")";
}

} // namespace components::camera
