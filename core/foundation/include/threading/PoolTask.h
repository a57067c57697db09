// A job on a worker pool whose result may be claimed early: waiting for a job that no worker has
// begun runs it on the waiting thread instead. No thread, pool worker or not, ever waits for a job
// queued behind it, whatever the size and load of the pool.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include "threading/ThreadPool.h"

namespace threading {

template <class T>
class PoolTask {
public:
    PoolTask() = default;

    template <class F>
    PoolTask(F job, ThreadPool& pool) : shared(std::make_shared<Shared>(std::move(job)))
    {
        result = shared->task.get_future();
        pool.submit([shared = shared] { shared->runOnce(); });
    }

    PoolTask(PoolTask&&) noexcept = default;
    PoolTask& operator=(PoolTask&& other) noexcept
    {
        if (this != &other) {
            finish();
            shared = std::move(other.shared);
            result = std::move(other.result);
        }
        return *this;
    }

    // Runs or waits for the job: it may refer to what its owner keeps alive.
    ~PoolTask() { finish(); }

    bool valid() const { return result.valid(); }

    // The job's result or its exception; once only.
    T get()
    {
        shared->runOnce();
        return result.get();
    }

private:
    struct Shared {
        template <class F>
        explicit Shared(F job) : task(std::move(job))
        {}

        // Runs the job unless another thread has claimed it.
        void runOnce()
        {
            if (!claimed.exchange(true))
                task();
        }

        std::atomic<bool> claimed{false};
        std::packaged_task<T()> task;
    };

    void finish() noexcept
    {
        if (result.valid()) {
            shared->runOnce();
            result.wait();
        }
    }

    std::shared_ptr<Shared> shared;
    std::future<T> result;
};

} // namespace threading
