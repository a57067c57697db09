// Termination of lifetimes and the process-wide main-thread lifetime.
#include "utils/Lifetime.h"

namespace utils {

void Lifetime::defer(std::function<void()> action) const
{
    if (state_->terminated) {
        throw LifetimeException(refusedMessage);
    }
    state_->actions.push_back(std::move(action));
}

LifetimeDefinition::LifetimeDefinition() : lifetime_(std::make_shared<detail::LifetimeState>())
{
    lifetime_.state_->actions.reserve(10);
}

void LifetimeDefinition::terminate()
{
    detail::LifetimeState& state = *lifetime_.state_;
    if (state.terminated) {
        throw LifetimeException("Lifetime can't be terminated twice.");
    }
    state.terminated = true;
    // Actions may not add to the list any more; run what is there, newest first, each exactly once.
    std::vector<std::function<void()>> actions = std::move(state.actions);
    state.actions.clear();
    std::exception_ptr firstFailure;
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
        try {
            (*action)();
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

LifetimeDefinition& globalMainThreadLifetimeDefinition()
{
    static LifetimeDefinition definition;
    return definition;
}

const Lifetime& globalMainThreadLifetime()
{
    return globalMainThreadLifetimeDefinition().lifetime();
}

} // namespace utils
