// The composition's active camera: the search for it, and the input that follows it frame by frame.
#include "components/camera/TrackerCameraInputs.h"

#include "LayerLookup.h"

#include "ae/aegp/Comp.h"

#include <optional>

namespace components::camera {

// Walks the layers from index 0 upward and returns the first camera whose video switch is on and
// whose span covers the frame at the given time. Returns null when no layer passes.
std::shared_ptr<ae::aegp::Layer> getActiveCameraLayer(ae::aegp::Comp& comp, const ae::CompTime& time)
{
    // Asked of the host once, when the first candidate needs it.
    std::optional<ae::CompFrame> current;
    const std::int32_t count = comp.numLayers();
    for (std::int32_t index = 0; index < count; ++index) {
        std::shared_ptr<ae::aegp::Layer> layer = comp.getLayerByIndex(index);
        // Non-camera layers and switched-off layers are skipped before the current frame is
        // computed, so a composition without a live camera never converts the time.
        if (!layer->isCamera() || (layer->flags() & AEGP_LayerFlag_VIDEO_ACTIVE) == 0) {
            continue;
        }
        if (!current) {
            current = time.toCompFrame(ae::OnNonIntegerFrame::FLOOR);
        }
        // The in-point is floored and the out-point ceiled, so a layer that starts or ends partway
        // through a frame still covers that frame. With an in-point of 10.5 and an out-point of
        // 20.2, frames 10 through 20 pass.
        if (layer->inPoint().toCompTime().toCompFrame(ae::OnNonIntegerFrame::FLOOR) > *current) {
            continue;
        }
        if (*current < layer->outPoint().toCompTime().toCompFrame(ae::OnNonIntegerFrame::CEIL)) {
            return layer;
        }
    }
    return nullptr;
}

// The effect layer's frame is moved into composition time because the in-points and out-points are
// compared as composition frames. Each call searches again and builds a new input. With no active
// camera, the result is a default input built from fixed values.
std::shared_ptr<ScopedTrackerCameraInput> ActiveCameraInput::getActiveCameraInput(utils::Frame frame,
                                                                                  const ae::SuitesProvider& suites,
                                                                                  const utils::Lifetime& lifetime)
{
    const auto layer = requireLayer(layerID_, suites, lifetime);
    const ae::CompTime time = ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame}).toCompTime();
    if (const auto camera = getActiveCameraLayer(*layer->comp(), time)) {
        return std::make_shared<LayerCameraInput>(layerID_, camera->id());
    }
    return std::make_shared<DefaultCameraInput>(layerID_, 36.0f, 50.0f);
}

utils::Dimensions ActiveCameraInput::imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime)
{
    // The size comes from the camera active at layer frame 0, not from the camera at any later
    // frame.
    return getActiveCameraInput(utils::Frame{0}, suites, lifetime)->imageSize();
}

math::Mat4F ActiveCameraInput::projection(utils::Frame frame, const ae::SuitesProvider& suites,
                                          const utils::Lifetime& lifetime)
{
    return getActiveCameraInput(frame, suites, lifetime)->projection(frame);
}

math::Mat4F ActiveCameraInput::view(utils::Frame frame, const ae::SuitesProvider& suites,
                                    const utils::Lifetime& lifetime)
{
    return getActiveCameraInput(frame, suites, lifetime)->view(frame);
}

} // namespace components::camera
