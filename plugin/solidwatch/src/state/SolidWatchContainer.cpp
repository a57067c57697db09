// The long-lived tracker of a drag.
#include "solidwatch/state/SolidWatchContainer.h"

namespace solidwatch::state {

// Each input starts as a proxy whose target is an Invalid object. The tracker built below keeps
// these same proxy objects for its whole life, and get() only swaps their targets.
SolidWatchContainer::SolidWatchContainer(const corvane::wn::SolidWatchState& state)
    : geo_(std::make_shared<::components::ProxyGeoInput>(std::make_shared<::components::InvalidGeoInput>())),
      camera_(std::make_shared<::components::ProxyTrackerCameraInput>(
          std::make_shared<::components::InvalidTrackerCameraInput>())),
      images_(std::make_shared<::components::ProxyImageInput>(std::make_shared<::components::InvalidImageInput>())),
      mask_(std::make_shared<::components::ProxyMask2DInput>(std::make_shared<::components::InvalidMask2DInput>())),
      results_(std::make_shared<::components::ProxyResultsStorage>(std::make_shared<::components::InvalidResultsStorage>()))
{
    // If building or deserializing throws, definition_ is terminated before the exception leaves.
    // This releases whatever the tracker registered on its lifetime, because the container's own
    // body never finished.
    try {
        tracker_ = std::make_shared<corvane::wn::SolidWatchImpl>(geo_, camera_, images_, mask_, results_,
                                                                 definition_.lifetime());
        tracker_->deserialize(state);
    } catch (...) {
        definition_.terminate();
        throw;
    }
}

// Binds the given inputs for the span of lifetime and returns the one long-lived tracker. The
// tracker keeps its state between calls while its inputs change from span to span.
corvane::wn::MutableTracker& SolidWatchContainer::get(const utils::Lifetime& lifetime,
                                                      std::shared_ptr<corvane::wn::GeoInput> geo,
                                                      std::shared_ptr<corvane::wn::TrackerCameraInput> camera,
                                                      std::shared_ptr<corvane::wn::ImageInput> images,
                                                      std::shared_ptr<corvane::wn::Mask2DInput> mask,
                                                      std::shared_ptr<corvane::wn::ResultsStorage> results)
{
    // The first lambda points each proxy at the caller's input. The second lambda runs when the
    // span ends and resets every proxy to a fresh Invalid object, so after the span the tracker
    // only sees Invalid inputs.
    lifetime.allocate(
        [&] {
            geo_->setTarget(std::move(geo));
            camera_->setTarget(std::move(camera));
            images_->setTarget(std::move(images));
            mask_->setTarget(std::move(mask));
            results_->setTarget(std::move(results));
            return true;
        },
        // The proxies, not the container: a container may be terminated and dropped before the
        // span it was bound for ends (a click that misses the model).
        [geo = geo_, camera = camera_, images = images_, mask = mask_, results = results_](bool) {
            geo->setTarget(std::make_shared<::components::InvalidGeoInput>());
            camera->setTarget(std::make_shared<::components::InvalidTrackerCameraInput>());
            images->setTarget(std::make_shared<::components::InvalidImageInput>());
            mask->setTarget(std::make_shared<::components::InvalidMask2DInput>());
            results->setTarget(std::make_shared<::components::InvalidResultsStorage>());
        });
    // The reference stays valid only as long as this container.
    return *tracker_;
}

// Ends definition_, the lifetime the tracker was constructed with. Spans already bound by get()
// clean up separately, through their own captured proxies.
void SolidWatchContainer::terminate()
{
    definition_.terminate();
}

} // namespace solidwatch::state
