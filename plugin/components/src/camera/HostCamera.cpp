// Host camera measures: film at 72 pixels per inch, and the pose of a tracker camera on the host's axes.
#include "HostCamera.h"

namespace components::camera {
namespace {

constexpr float millimetresPerInch = 25.4f;
constexpr float hostPixelsPerInch = 72.0f;

} // namespace

float filmMillimetres(float hostPixels)
{
    return hostPixels * millimetresPerInch / hostPixelsPerInch;
}

double hostFilmPixels(float millimetres)
{
    return static_cast<double>(millimetres * hostPixelsPerInch / millimetresPerInch);
}

math::RotationAndTranslation hostPoseAt(corvane::wn::TrackerCameraInput& camera, utils::Frame frame)
{
    return math::toAESpace(math::toEulerAndTranslation(math::inverse(camera.view(frame))));
}

} // namespace components::camera
