// Starting, cancelling and freeing jobs.
#include "framework/Job.h"

#include "framework/PrintFailure.h"

namespace framework {

void Job::promise_type::unhandled_exception() noexcept
{
    printFailure("A job ended with a failure it did not handle", std::current_exception());
}

Job& Job::operator=(Job&& other) noexcept
{
    if (this != &other) {
        destroy();
        frame_ = std::exchange(other.frame_, {});
    }
    return *this;
}

Job::~Job()
{
    destroy();
}

void Job::destroy()
{
    if (frame_ && !frame_.promise().ownsItself) {
        frame_.destroy();
    }
    frame_ = {};
}

void Job::start(IdleDispatcher dispatcher)
{
    if (!frame_) {
        throw utils::IllegalStateException("The job has no coroutine.");
    }
    frame_.promise().ownContext.dispatcher = dispatcher;
    dispatcher.dispatch(frame_);
}

void Job::cancel()
{
    if (frame_) {
        frame_.promise().ownContext.cancelled = true;
    }
}

bool Job::isCancelled() const
{
    return frame_ && frame_.promise().ownContext.cancelled;
}

} // namespace framework
