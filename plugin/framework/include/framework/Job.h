// A background job: a top-level coroutine that owns its frame, starts by posting its first step to an
// idle dispatcher and is cancelled cooperatively (Task.h). Main thread only.
#pragma once

#include "framework/IdleDispatcher.h"
#include "framework/Task.h"

#include <coroutine>
#include <utility>

namespace framework {

class [[nodiscard]] Job {
public:
    struct promise_type : detail::PromiseBase {
        detail::JobContext ownContext;
        // Set by the body just before it ends: the frame then frees itself at its final suspension, and
        // the Job object that held it may be destroyed before that.
        bool ownsItself = false;

        promise_type() { context = &ownContext; }
        Job get_return_object() noexcept { return Job(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct FreeIfOwned {
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<promise_type> finished) noexcept
                {
                    if (finished.promise().ownsItself) {
                        finished.destroy();
                    }
                }
                void await_resume() const noexcept {}
            };
            return FreeIfOwned{};
        }
        void return_void() noexcept {}
        // A job body handles its own failures; anything that still escapes is printed.
        void unhandled_exception() noexcept;
    };

    Job(Job&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Job& operator=(Job&& other) noexcept;
    // Destroys a frame that does not own itself, a job that never ran or one left suspended, and drops
    // its waiting step.
    ~Job();

    // Posts the first step: nothing of the body runs before the dispatcher's next idle call.
    void start(IdleDispatcher dispatcher);
    // Marks the job cancelled; its next suspension point raises CancellationException.
    void cancel();
    // Cancels the job and runs its waiting step now instead of in the idle call: the job goes on from
    // where it waits as cancelled, and so ends, its ending run, before this returns. The Job object may
    // be gone by then (a job leaves its table as it ends). A job with no step waiting is only cancelled.
    void endNow();
    bool isCancelled() const;

private:
    explicit Job(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
    void destroy();

    std::coroutine_handle<promise_type> frame_;
};

namespace detail {

// Awaited by a job body as its last step before it drops its Job from wherever it is kept: from then
// on the frame frees itself at its final suspension. Never suspends.
struct OwnFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<Job::promise_type> body) noexcept
    {
        body.promise().ownsItself = true;
        return false;
    }
    void await_resume() const noexcept {}
};

} // namespace detail

} // namespace framework
