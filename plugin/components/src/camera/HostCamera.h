// How a host camera is measured: film sizes in pixels at 72 per inch, and its pose on the host's axes in
// degrees. The camera topic's rows show and write host cameras in these terms.
#pragma once

#include "corvane/wn/PoseMath.h"
#include "corvane/wn/TrackerInputs.h"
#include "utils/Frame.h"

namespace components::camera {

// A host film size (pixels at 72 per inch) in millimetres, in single precision.
float filmMillimetres(float hostPixels);
// Millimetres of film as the host measures film, widened to double.
double hostFilmPixels(float millimetres);

// The camera-to-world pose of `camera` at the frame, on the host's axes: positions (x, −y, −z), and the
// ZYX Euler angles in degrees with Y and Z negated.
math::RotationAndTranslation hostPoseAt(corvane::wn::TrackerCameraInput& camera, utils::Frame frame);

} // namespace components::camera
