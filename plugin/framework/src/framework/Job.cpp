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
        // Its idle call may still come: the step must not resume a destroyed frame.
        if (const std::shared_ptr<PendingStep>& pending = frame_.promise().ownContext.pending) {
            pending->drop();
        }
        frame_.destroy();
    }
    frame_ = {};
}

void Job::start(IdleDispatcher dispatcher)
{
    if (!frame_) {
        throw utils::IllegalStateException("The job has no coroutine.");
    }
    detail::JobContext& context = frame_.promise().ownContext;
    context.dispatcher = dispatcher;
    context.dispatch(frame_);
}

void Job::cancel()
{
    if (frame_) {
        frame_.promise().ownContext.cancelled = true;
    }
}

void Job::endNow()
{
    cancel();
    if (!frame_) {
        return;
    }
    // Held here: the step may end the job, and with it this object and the context that holds the step.
    const std::shared_ptr<PendingStep> pending = frame_.promise().ownContext.pending;
    if (pending) {
        pending->run();
    }
}

bool Job::isCancelled() const
{
    return frame_ && frame_.promise().ownContext.cancelled;
}

} // namespace framework
