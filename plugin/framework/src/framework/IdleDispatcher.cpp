// Coroutine steps as one-shot idle tasks.
#include "framework/IdleDispatcher.h"

namespace framework {

void IdleDispatcher::dispatch(std::coroutine_handle<> step) const
{
    manager_->addOneShot([step](const utils::Lifetime&) { step.resume(); });
}

} // namespace framework
