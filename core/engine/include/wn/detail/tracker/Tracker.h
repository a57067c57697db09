// The tracker-independent driver of tracking and refinement: reads everything from a provider, runs
// the tracking executor with a client, and for a refinement merges a forward and a backward pass and
// writes the result. Synchronous; progress and cancellation go through the callbacks.
#pragma once

#include <optional>

#include "wn/ProgressCallback.h"
#include "wn/detail/tracker/Bounds.h"
#include "wn/tracker/ProviderI.h"

namespace wn::precalc {
class Loader;
}

namespace wn::detail::tracker {

class Tracker {
public:
    // The provider must outlive the driver.
    explicit Tracker(wn::tracker::ProviderI& provider) : provider(provider) {}

    // Tracks from `start` (known pose) toward `target` up to the next keyframe or the clip's end.
    // True when a run took place and went through; false when there was nothing to track or the
    // callback asked to stop (the frames tracked before stay written).
    bool track(int start, int target, TrackerProgressCallback const& callback);
    bool track(int start, bool forward, TrackerProgressCallback const& callback);
    // Tracks the one frame next to `frame` in the direction.
    bool trackFrame(int frame, bool forward);
    // Refines the intervals around the frame, or of the whole clip. An interval is written only
    // once both its passes have gone through.
    bool refine(int frame, RefineProgressCallback const& callback);
    bool refineAll(RefineProgressCallback const& callback);

private:
    bool detectAndRefineIntervals(std::optional<int> frame, RefineProgressCallback const& callback);
    bool doRefine(RefineInterval const& interval, RefineProgressCallback const& callback, wn::precalc::Loader* loader,
                  ::tracking::ImageProviderI* imageProvider);

    wn::tracker::ProviderI& provider;
};

} // namespace wn::detail::tracker
