// The rendering worker: the one thread of the process that owns the shared OpenGL context and runs
// every GL call of the plug-in. Jobs are queued first in, first out and run one at a time; the poster
// gets a future it may wait on or drop.
#pragma once

#include "utils/Exceptions.h"

#include <concepts>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace framework {

namespace detail {
struct RenderContextUnit;
struct RenderingWorkerStop;
struct RenderingWorkerForTests;
}

// What waiting on the future of a failed job raises. The job's own failure is reported by the worker
// and not passed on.
class JobFailedException : public utils::Exception {
public:
    JobFailedException() : utils::Exception("Job has thrown an exception") {}
};

class RenderingWorker {
public:
    // The thread's name in logs; the system's thread name is cut to its 15-character limit.
    static constexpr const char* name = "rendering worker";

    RenderingWorker(const RenderingWorker&) = delete;
    RenderingWorker& operator=(const RenderingWorker&) = delete;

    // Queues `job` and returns at once. The future yields the job's result, or raises
    // JobFailedException when the job failed; the failure itself goes to standard error and to the
    // plug-in log, and the worker goes on with the next job. A job that never runs, posted after the
    // worker stopped or dropped by stopping it, fails the same way.
    template <std::invocable Job>
    std::future<std::invoke_result_t<Job&>> post(Job job)
    {
        using Result = std::invoke_result_t<Job&>;
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> future = promise->get_future();
        auto shared = std::make_shared<Job>(std::move(job));
        enqueue([promise, shared](bool dropped) {
            if (dropped) {
                promise->set_exception(std::make_exception_ptr(JobFailedException()));
                return;
            }
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*shared)();
                    promise->set_value();
                } else {
                    promise->set_value((*shared)());
                }
            } catch (...) {
                reportFailure(std::current_exception());
                promise->set_exception(std::make_exception_ptr(JobFailedException()));
            }
        });
        return future;
    }

    // The same for a job that receives an argument computed on the poster's thread; the argument is
    // moved to the worker, so a shared object crosses without a copy.
    template <class Argument, std::invocable<Argument&> Job>
    std::future<std::invoke_result_t<Job&, Argument&>> post(Argument argument, Job job)
    {
        return post([argument = std::move(argument), job = std::move(job)]() mutable { return job(argument); });
    }

private:
    // Only the process-wide unit makes the worker, and never destroys it: a joinable thread destroyed
    // at exit would end the process. The unit stops it when the library is unloaded or the process
    // ends, since a thread left running the library's code would crash once that code is unmapped.
    friend struct detail::RenderContextUnit;
    friend struct detail::RenderingWorkerStop;
    friend struct detail::RenderingWorkerForTests;
    // Starts the thread.
    RenderingWorker();
    // Ends the thread after the job it is running; jobs still queued are dropped and fail. Called
    // from the worker's own thread, it lets the thread go instead.
    void stop();

    // A queued job: called with false it runs, with true it fails without running.
    using Task = std::function<void(bool dropped)>;
    // Queues the task, or drops it at once when the worker has stopped.
    void enqueue(Task task);
    void run();
    static void reportFailure(const std::exception_ptr& failure) noexcept;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// The process-wide worker, started on first use (thread-safe).
RenderingWorker& renderingWorker();

} // namespace framework
