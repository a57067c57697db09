// The lens questions the tracker's results storage asks of the camera group: the committed focal-length
// mode and the horizontal film size.
#pragma once

#include "framework/Popup.h"
#include "framework/effect/Effect.h"

#include <string>

namespace components::camera {

class CameraManager {
public:
    enum class EstimationMode { CAMERA = 0, FIXED = 1, ZOOM = 2 };

    // The "Committed Estimation Mode" popup of the effect.
    static EstimationMode focalLengthEstimationMode(framework::effect::Effect& effect);
    static bool isZoom(framework::effect::Effect& effect);
    // Millimetres, from the "Horizontal Film Size" slider.
    static float horizontalFilmSize(framework::effect::Effect& effect);

    // The options of the "Committed Estimation Mode" popup, in mode order.
    static const framework::PopupLayout& estimationModeLayout();
};

std::string toString(CameraManager::EstimationMode mode);

} // namespace components::camera
