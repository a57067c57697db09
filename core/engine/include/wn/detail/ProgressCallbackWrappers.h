// The progress callbacks of a track or refinement as the executor clients see them.
#pragma once

#include "wn/ProgressCallback.h"
#include "wn/tracker/ExecutorClients.h"

namespace wn::detail {

// Adapts a track run's callback to the engine's progress interface: each frame goes straight to
// the wrapped callback, and its answer comes back unchanged as the abort check.
class TrackerProgressCallbackWrapper : public wn::tracker::ProgressCallback {
public:
    explicit TrackerProgressCallbackWrapper(TrackerProgressCallback const& callback) : callback(callback) {}
    bool setProgressAndCheckAbort(int frame) const override { return callback.setProgressAndCheckAbort(frame); }

private:
    // A reference only, so the wrapped callback must outlive the wrapper.
    TrackerProgressCallback const& callback;
};

// The same forwarding, for a refinement's callback.
class RefineProgressCallbackWrapper : public wn::tracker::ProgressCallback {
public:
    explicit RefineProgressCallbackWrapper(RefineProgressCallback const& callback) : callback(callback) {}
    bool setProgressAndCheckAbort(int frame) const override { return callback.setProgressAndCheckAbort(frame); }

private:
    RefineProgressCallback const& callback;
};

} // namespace wn::detail
