// Starting, cancelling and freeing jobs.
#include "framework/Job.h"

#include "log/ExceptionText.h"

#include <cstdio>
#include <exception>
#include <string>

namespace framework {

void Job::promise_type::unhandled_exception() noexcept
{
    try {
        const std::string text = logging::exceptionText(std::current_exception());
        std::fprintf(stderr, "A job ended with a failure it did not handle: %s\n", text.c_str());
    } catch (...) {
        std::fputs("A job ended with a failure it did not handle.\n", stderr);
    }
    std::fflush(stderr);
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
