// Runs the steps of coroutines in idle calls: every resumption is posted as a one-shot idle task, so
// no step runs on its caller's stack and each one runs in a later idle call on the main thread.
#pragma once

#include "framework/IdleManager.h"

#include <coroutine>
#include <memory>

namespace framework {

// A coroutine step posted to an idle call. It runs at most once: in that idle call, or before it when
// its job is ended at once; a step dropped with its job never runs.
class PendingStep {
public:
    explicit PendingStep(std::coroutine_handle<> step) : step_(step) {}
    PendingStep(const PendingStep&) = delete;
    PendingStep& operator=(const PendingStep&) = delete;

    // Resumes the step unless it has run or was dropped.
    void run();
    void drop() { step_ = {}; }

private:
    std::coroutine_handle<> step_;
};

class IdleDispatcher {
public:
    explicit IdleDispatcher(IdleManager& manager = idleManager()) : manager_(&manager) {}

    // Queues the step for the next idle call of the manager.
    void dispatch(std::shared_ptr<PendingStep> step) const;

private:
    IdleManager* manager_;
};

} // namespace framework
