// Runs the steps of coroutines in idle calls: every resumption is posted as a one-shot idle task, so
// no step runs on its caller's stack and each one runs in a later idle call on the main thread.
#pragma once

#include "framework/IdleManager.h"

#include <coroutine>

namespace framework {

class IdleDispatcher {
public:
    explicit IdleDispatcher(IdleManager& manager = idleManager()) : manager_(&manager) {}

    // Queues the resumption of `step` for the next idle call of the manager.
    void dispatch(std::coroutine_handle<> step) const;

private:
    IdleManager* manager_;
};

} // namespace framework
