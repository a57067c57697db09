// A tracker of one effect instance that outlives host commands (a drag from mouse-down to release
// restores the state once): built over five forwarding proxies, which reach the inputs given to `get`
// for the span of its lifetime and stand-by stubs that refuse every call otherwise.
#pragma once

#include "components/Proxies.h"
#include "components/TrackerProvider.h"
#include "corvane/wn/SolidWatch.h"
#include "utils/Lifetime.h"

#include <memory>

namespace solidwatch::state {

class SolidWatchContainer final : public ::components::TrackerContainer {
public:
    // The tracker is made now and restored from `state`; its inputs stand by.
    explicit SolidWatchContainer(const corvane::wn::SolidWatchState& state);

    corvane::wn::MutableTracker& get(const utils::Lifetime& lifetime, std::shared_ptr<corvane::wn::GeoInput> geo,
                                     std::shared_ptr<corvane::wn::TrackerCameraInput> camera,
                                     std::shared_ptr<corvane::wn::ImageInput> images,
                                     std::shared_ptr<corvane::wn::Mask2DInput> mask,
                                     std::shared_ptr<corvane::wn::ResultsStorage> results) override;
    // Deletes the core tracker.
    void terminate() override;

    corvane::wn::SolidWatchImpl& tracker() { return *tracker_; }

private:
    utils::LifetimeDefinition definition_;
    std::shared_ptr<::components::ProxyGeoInput> geo_;
    std::shared_ptr<::components::ProxyTrackerCameraInput> camera_;
    std::shared_ptr<::components::ProxyImageInput> images_;
    std::shared_ptr<::components::ProxyMask2DInput> mask_;
    std::shared_ptr<::components::ProxyResultsStorage> results_;
    std::shared_ptr<corvane::wn::SolidWatchImpl> tracker_;
};

} // namespace solidwatch::state
