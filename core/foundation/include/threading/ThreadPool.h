// Worker pools of the core library: the process-wide default pool, a count-down latch, parallel
// loops over index ranges, one-off jobs with results and the fan-out of a fixed set of workers.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace threading {

namespace detail {
// Worker count for a reported hardware concurrency: never below 2.
constexpr std::uint32_t concurrencyLevelFor(unsigned hardwareConcurrency)
{
    return hardwareConcurrency < 2 ? 2u : static_cast<std::uint32_t>(hardwareConcurrency);
}
} // namespace detail

// Worker count of the core's pools, fixed when the library is loaded.
inline const std::uint32_t CONCURRENCY_LEVEL = detail::concurrencyLevelFor(std::thread::hardware_concurrency());

namespace detail {
class ThreadPoolImpl;
}

// A fixed set of worker threads serving one first-in-first-out job queue.
class ThreadPool {
public:
    // Starts `workers` threads at once. `destroyQueue` false leaves the queue to the process at
    // destruction (the default pool); either way queued jobs still run and the workers are joined.
    ThreadPool(unsigned workers, bool destroyQueue);
    ~ThreadPool();
    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    // Queues a job; jobs start in submission order on whichever worker is free. A job that throws
    // is caught on the worker and logged at ERROR; the process goes on.
    void submit(std::function<void()> const& job);

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, std::function<void()>>>>
    void submit(F&& job)
    {
        submit(std::function<void()>(std::forward<F>(job)));
    }

    unsigned workerCount() const;

private:
    std::unique_ptr<detail::ThreadPoolImpl> impl;
};

// The process-wide pool (CONCURRENCY_LEVEL + 2 workers), created on first use.
ThreadPool& defaultThreadPool();

// Counts down to zero once; waiters wake when it gets there.
class Latch {
public:
    explicit Latch(unsigned long count);
    Latch(Latch const&) = delete;
    Latch& operator=(Latch const&) = delete;

    // Decrements the count; at zero it stays at zero.
    void countDown();
    void wait();
    std::cv_status waitFor(std::chrono::milliseconds duration);
    std::uint64_t count() const;

private:
    mutable std::mutex mutex;
    std::condition_variable zero;
    std::uint64_t remaining;
};

namespace detail {

// The state shared by a parallel loop's jobs and its handle: the latch and the first failure.
class LoopState {
public:
    explicit LoopState(unsigned long count) : latch(count) {}

    // Records the exception in flight if it is the first one.
    void recordCurrentException();
    // Throws the first recorded failure, if any; it then counts as delivered.
    void rethrowFailure();
    // Logs the first failure at ERROR unless it was delivered: a loop nobody waited for must not
    // fail silently.
    void logUndeliveredFailure() noexcept;

    Latch latch;

private:
    std::mutex mutex;
    std::exception_ptr failure;
    bool delivered = false;
};

} // namespace detail

// Handle of an asynchronous parallel loop; empty when there is nothing to wait for.
// Waiting rethrows the first exception of the loop's body once every job has finished.
// Dropping a handle waits for the loop, since its jobs refer to the caller's function, and logs a
// failure that no wait delivered.
class Waiter {
public:
    Waiter() = default;
    explicit Waiter(std::shared_ptr<detail::LoopState> state) : state(std::move(state)) {}
    Waiter(Waiter&&) noexcept = default;
    Waiter& operator=(Waiter&& other) noexcept;
    ~Waiter();

    bool empty() const { return !state; }
    void wait();
    // no_timeout once every job has finished (then a failure of the body is rethrown).
    std::cv_status waitFor(std::chrono::milliseconds duration);

private:
    void waitQuietly() noexcept;
    std::shared_ptr<detail::LoopState> state;
};

namespace detail {

// How a loop over n indices is cut: `jobs` chunks of `chunk` indices go to the pool (the last one
// possibly shorter in the asynchronous form), and the caller runs [callerBegin, n).
struct ChunkPlan {
    unsigned long chunk = 1;
    unsigned long jobs = 0;
    unsigned long callerBegin = 0;
};

// minChunk and maxParts below 1 count as 1.
ChunkPlan planChunks(unsigned long n, std::uint32_t concurrency, unsigned long minChunk, unsigned long maxParts,
                     bool async);

// Calls f(i) for every i in [begin, end) in ascending order, or f(begin, end) once when ranged.
template <class F, bool ranged>
struct CallForRange {
    static void call(F const& f, unsigned long begin, unsigned long end)
    {
        if constexpr (ranged) {
            f(begin, end);
        } else {
            for (unsigned long i = begin; i < end; ++i) {
                f(i);
            }
        }
    }
};

// The loop over chunks that every parallel loop shares, compiled once: `body(begin, end)` runs one
// chunk of [0, n). The synchronous form runs the remainder on the caller, then takes over every chunk
// no worker has started yet, waits for the rest and rethrows the first failure: a caller that is
// itself a pool worker never waits for jobs queued behind it. The asynchronous form returns a handle
// at once. A job that finds no chunk left does not call `body`, whose referents may be gone by then.
Waiter parallelForChunks(std::function<void(unsigned long, unsigned long)> body, unsigned long n, bool async,
                         unsigned long minChunk, unsigned long maxParts, ThreadPool& pool);

// Runs f over [0, n) in chunks on the pool (see parallelForChunks). `f` is held by reference and
// must outlive the loop.
template <class F, bool ranged>
Waiter parallelForImpl(F const& f, unsigned long n, bool async, unsigned long minChunk, unsigned long maxParts,
                       ThreadPool& pool)
{
    return parallelForChunks(
        [&f](unsigned long begin, unsigned long end) { CallForRange<F, ranged>::call(f, begin, end); }, n, async,
        minChunk, maxParts, pool);
}

} // namespace detail

// The loops of the library: minChunk 1, at most CONCURRENCY_LEVEL - 1 parts, the default pool.
template <class F>
void parallelFor(unsigned long n, F const& f)
{
    detail::parallelForImpl<F, false>(f, n, false, 1, CONCURRENCY_LEVEL - 1, defaultThreadPool());
}

template <class F>
void parallelForRanges(unsigned long n, F const& f)
{
    detail::parallelForImpl<F, true>(f, n, false, 1, CONCURRENCY_LEVEL - 1, defaultThreadPool());
}

// The jobs keep a reference to `f` after the call returns: `f` must outlive the handle.
template <class F>
[[nodiscard]] Waiter parallelForAsync(unsigned long n, F const& f)
{
    return detail::parallelForImpl<F, false>(f, n, true, 1, CONCURRENCY_LEVEL - 1, defaultThreadPool());
}

// A temporary body would be gone before the queued jobs call it.
template <class F>
Waiter parallelForAsync(unsigned long n, F const&& f) = delete;

namespace detail {
template <class T>
bool isReadyWait(std::future<T> const& future, double seconds)
{
    if (!future.valid()) {
        return false;
    }
    const auto timeout = std::chrono::duration<double>(std::max(0.0, seconds));
    return future.wait_for(timeout) == std::future_status::ready;
}
} // namespace detail

// Result of a one-off job. Destroying a future that still refers to a job waits for the job.
template <class T>
class Future {
public:
    Future() = default;
    explicit Future(std::future<T> future) : future(std::move(future)) {}
    Future(Future&&) noexcept = default;
    Future& operator=(Future&& other) noexcept
    {
        if (this != &other) {
            waitQuietly();
            future = std::move(other.future);
        }
        return *this;
    }
    ~Future() { waitQuietly(); }

    bool valid() const { return future.valid(); }
    // The result, or the job's exception rethrown; once only.
    T get() { return future.get(); }
    void wait() const { future.wait(); }
    bool isReady(double seconds = 0) const { return detail::isReadyWait(future, seconds); }

private:
    void waitQuietly() noexcept
    {
        if (future.valid()) {
            future.wait();
        }
    }
    std::future<T> future;
};

// Runs f() on the pool; its result or exception arrives through the future.
template <class F>
auto runParallel(F f, ThreadPool& pool) -> Future<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    Future<R> result(task->get_future());
    pool.submit([task] { (*task)(); });
    return result;
}

// Calls every element of [begin, end): the first on the caller, the others on the pool; returns when
// all have finished and then rethrows the first exception, if any. An empty range does nothing.
template <class It>
void runParallelAndWait(It begin, It end, ThreadPool& pool)
{
    if (begin == end) {
        return;
    }
    const auto count = static_cast<unsigned long>(std::distance(begin, end));
    detail::LoopState state(count - 1);
    for (It it = std::next(begin); it != end; ++it) {
        pool.submit([&state, it] {
            try {
                (*it)();
            } catch (...) {
                state.recordCurrentException();
            }
            state.latch.countDown();
        });
    }
    try {
        (*begin)();
    } catch (...) {
        state.recordCurrentException();
    }
    state.latch.wait();
    state.rethrowFailure();
}

} // namespace threading
