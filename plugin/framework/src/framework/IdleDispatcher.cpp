// Coroutine steps as one-shot idle tasks.
#include "framework/IdleDispatcher.h"

#include <utility>

namespace framework {

void PendingStep::run()
{
    if (const std::coroutine_handle<> step = std::exchange(step_, {})) {
        step.resume();
    }
}

void IdleDispatcher::dispatch(std::shared_ptr<PendingStep> step) const
{
    manager_->addOneShot([step = std::move(step)](const utils::Lifetime&) { step->run(); });
}

} // namespace framework
