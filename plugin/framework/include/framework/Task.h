// Suspending functions of background jobs, as C++20 coroutines that run step by step in idle calls.
//
// A job (Job.h) runs a block that returns a Task. The block, and every Task it awaits, may suspend
// with `co_await yieldToIdle()` (the rest runs in a later idle call) and test for cancellation with
// `co_await ensureActive()`. Once the job is cancelled, its next suspension point raises
// CancellationException inside the block. An awaited Task starts at once; one that suspended on the
// way resumes its awaiter by symmetric transfer when it ends. Main thread only.
#pragma once

#include "framework/IdleDispatcher.h"

#include "utils/Exceptions.h"

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace framework {

// Raised inside a job's block at its first suspension point after the job was cancelled.
class CancellationException : public utils::Exception {
public:
    CancellationException() : utils::Exception("Job was cancelled") {}
};

namespace detail {

// What all coroutines of one job share: where their steps are posted, the step posted last and whether
// the job was cancelled.
struct JobContext {
    std::optional<IdleDispatcher> dispatcher;
    bool cancelled = false;
    // The job's step waiting for its idle call, if it has not run yet: a job is suspended there.
    std::shared_ptr<PendingStep> pending;

    void throwIfCancelled() const
    {
        if (cancelled) {
            throw CancellationException();
        }
    }
    void dispatch(std::coroutine_handle<> step)
    {
        if (!dispatcher) {
            throw utils::IllegalStateException("The job has not been started.");
        }
        pending = std::make_shared<PendingStep>(step);
        dispatcher->dispatch(pending);
    }
};

// Base of the promises of jobs and tasks: the context of the job they belong to.
struct PromiseBase {
    JobContext* context = nullptr;
};

template <class P>
concept JobPromise = std::derived_from<P, PromiseBase>;

template <JobPromise P>
JobContext& contextOf(std::coroutine_handle<P> coroutine)
{
    JobContext* context = coroutine.promise().context;
    if (!context) {
        throw utils::IllegalStateException("A suspending function runs outside a job.");
    }
    return *context;
}

// How a Task ends: with a value or a failure.
template <class T>
class TaskOutcome {
public:
    template <class U>
    void return_value(U&& value)
    {
        outcome_.template emplace<1>(std::forward<U>(value));
    }
    void unhandled_exception() noexcept { outcome_.template emplace<2>(std::current_exception()); }
    T take()
    {
        if (outcome_.index() == 2) {
            std::rethrow_exception(std::get<2>(outcome_));
        }
        return std::move(std::get<1>(outcome_));
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> outcome_;
};

template <>
class TaskOutcome<void> {
public:
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure_ = std::current_exception(); }
    void take()
    {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    std::exception_ptr failure_;
};

} // namespace detail

// A suspending function with a result of type T. Lazy: it starts when awaited, inside the awaiting
// job, and owns its frame.
template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseBase, detail::TaskOutcome<T> {
        std::coroutine_handle<> continuation;
        // Whether the awaiter's start of the task has returned: the task suspended on the way.
        bool awaiterLeft = false;
        // Whether the task ended before its start returned.
        bool finishedInline = false;

        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct ReturnToAwaiter {
                bool await_ready() const noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> finished) noexcept
                {
                    promise_type& promise = finished.promise();
                    if (!promise.awaiterLeft) {
                        // Back to the start in the awaiter, which goes on without a nested call.
                        promise.finishedInline = true;
                        return std::noop_coroutine();
                    }
                    return promise.continuation;
                }
                void await_resume() const noexcept {}
            };
            return ReturnToAwaiter{};
        }
    };

    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            destroy();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    // Starts the task inside the awaiting job and resumes the awaiter when it ends.
    class Awaiter {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> task) : task_(task) {}

        bool await_ready() const
        {
            if (!task_ || task_.done()) {
                throw utils::IllegalStateException("The task has no coroutine left to run.");
            }
            return false;
        }
        // A task that ends without suspending hands back by returning false here, not by resuming the
        // awaiter from its final suspension: a loop of such awaits then never grows the stack, even
        // where the compiler makes no tail call of a transfer (sanitizer builds).
        template <detail::JobPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiting) noexcept
        {
            promise_type& promise = task_.promise();
            promise.context = awaiting.promise().context;
            promise.continuation = awaiting;
            task_.resume();
            if (promise.finishedInline) {
                return false;
            }
            promise.awaiterLeft = true;
            return true;
        }
        T await_resume() { return task_.promise().take(); }

    private:
        std::coroutine_handle<promise_type> task_;
    };

    Awaiter operator co_await() && noexcept { return Awaiter(frame_); }

private:
    explicit Task(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
    void destroy()
    {
        if (frame_) {
            frame_.destroy();
        }
    }

    std::coroutine_handle<promise_type> frame_;
};

namespace detail {

// What both awaitables below share: the job's context, taken when the await begins, and the
// cancellation test when it ends.
struct CancellableAwait {
    JobContext* context = nullptr;

    bool await_ready() const noexcept { return false; }
    void await_resume() const { context->throwIfCancelled(); }
};

} // namespace detail

// Suspends until a later idle call. A cancelled job does not suspend: the await raises
// CancellationException, as it does when the job was cancelled while suspended.
struct YieldToIdle : detail::CancellableAwait {
    template <detail::JobPromise P>
    bool await_suspend(std::coroutine_handle<P> suspended)
    {
        context = &detail::contextOf(suspended);
        if (context->cancelled) {
            return false;
        }
        context->dispatch(suspended);
        return true;
    }
};

inline YieldToIdle yieldToIdle()
{
    return {};
}

// Raises CancellationException when the job has been cancelled; never suspends.
struct EnsureActive : detail::CancellableAwait {
    template <detail::JobPromise P>
    bool await_suspend(std::coroutine_handle<P> running)
    {
        context = &detail::contextOf(running);
        return false;
    }
};

inline EnsureActive ensureActive()
{
    return {};
}

} // namespace framework
