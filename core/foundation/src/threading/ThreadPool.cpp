// The worker pool, its latch and the chunking rule of the parallel loops.
#include "threading/ThreadPool.h"

#include "logging/Logging.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <system_error>
#include <memory>
#include <vector>

namespace threading {

namespace detail {
namespace {

// Logging runs on worker threads inside noexcept code, so an exception from the log output itself
// is dropped here.
void logQuietly(std::string const& message) noexcept
{
    try {
        WN_LOG_ERROR << message;
    } catch (...) {
        // Nothing more can be done for a failure of the log output itself on a worker.
    }
}

} // namespace

// A fixed set of threads taking jobs from one FIFO queue; the mutex guards the queue and the
// stopping flag, and `available` wakes workers when either changes.
class ThreadPoolImpl {
public:
    explicit ThreadPoolImpl(unsigned workerCount)
    {
        try {
            workers.reserve(workerCount);
            for (unsigned i = 0; i < workerCount; ++i) {
                // Workers use the members through `this`; they are joined in stopAndJoin before
                // any member is destroyed.
                workers.emplace_back([this] { serve(); });
            }
        } catch (...) {
            // The system refused a thread: stop the ones already running before the error leaves.
            stopAndJoin();
            throw;
        }
    }

    ~ThreadPoolImpl() { stopAndJoin(); }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
        }
        // Notified after the lock is released, so the woken worker does not block on the mutex
        // just held.
        available.notify_one();
    }

    unsigned size() const { return static_cast<unsigned>(workers.size()); }

private:
    // Runs jobs until the pool stops and the queue is drained.
    void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                available.wait(lock, [this] { return stopping || !queue.empty(); });
                // The queue is empty here only when stopping, so jobs posted before the stop still
                // run before the worker exits.
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            // Jobs run outside the lock, so other workers can take jobs meanwhile.
            runGuarded(job);
        }
    }

    // An exception leaving a job would end the worker thread, so it is logged and swallowed.
    static void runGuarded(std::function<void()> const& job) noexcept
    {
        try {
            job();
        } catch (std::exception const& e) {
            logQuietly(std::string("a pool job failed: ") + e.what());
        } catch (...) {
            logQuietly("a pool job failed with an unknown exception");
        }
    }

    // Used both by the destructor and when construction fails; joinable checks and the final clear
    // let it stop a partly built pool.
    void stopAndJoin()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        available.notify_all();
        for (auto& worker : workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        workers.clear();
    }

    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

void LoopState::recordCurrentException()
{
    std::lock_guard lock(mutex);
    // Only the first failure is kept; later ones are dropped.
    if (!failure) {
        failure = std::current_exception();
    }
}

void LoopState::rethrowFailure()
{
    std::exception_ptr first;
    {
        std::lock_guard lock(mutex);
        first = failure;
        // Marks the failure as handed to a waiter, so logUndeliveredFailure will not log it again.
        delivered = delivered || first != nullptr;
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

// Logs the failure only if no wait has rethrown it, and at most once.
void LoopState::logUndeliveredFailure() noexcept
{
    std::exception_ptr first;
    {
        std::lock_guard lock(mutex);
        if (delivered) {
            return;
        }
        first = failure;
        delivered = true;
    }
    if (!first) {
        return;
    }
    try {
        std::rethrow_exception(first);
    } catch (std::exception const& e) {
        logQuietly(std::string("a parallel loop failed and nobody waited for it: ") + e.what());
    } catch (...) {
        logQuietly("a parallel loop failed with an unknown exception and nobody waited for it");
    }
}

// For example, n 100, concurrency 8, minChunk 1, maxParts 100: parts 7, chunk max(1, 100/7) = 14,
// jobs 100/14 = 7, callerBegin 98. Synchronously the caller runs [98, 100); asynchronously a job
// takes it (jobs 8, callerBegin 100). With n 0, chunk is 1 and no job is made.
ChunkPlan planChunks(unsigned long n, std::uint32_t concurrency, unsigned long minChunk, unsigned long maxParts,
                     bool async)
{
    // One thread less than the concurrency is planned for jobs, because the caller also works in
    // the synchronous case.
    const unsigned long parts =
        std::max(1ul, std::min(static_cast<unsigned long>(concurrency > 1 ? concurrency - 1 : 1), maxParts));
    ChunkPlan plan;
    plan.chunk = std::max(std::max(1ul, minChunk), n / parts);
    plan.jobs = n / plan.chunk;
    plan.callerBegin = plan.jobs * plan.chunk;
    if (async && plan.callerBegin < n) {
        ++plan.jobs;
        plan.callerBegin = n;
    }
    return plan;
}

namespace {

// One loop's chunks, shared by its jobs: each claims the next chunk until none is left.
struct ChunkRun {
    std::function<void(unsigned long, unsigned long)> body;
    unsigned long n = 0;
    ChunkPlan plan;
    std::atomic<unsigned long> next{0};

    // Runs the next unclaimed chunk; false when every chunk has been claimed.
    bool runNext(LoopState& loop)
    {
        // Each index below plan.jobs is claimed by exactly one caller, so the latch, counted from
        // plan.jobs, reaches zero once every chunk is done.
        const unsigned long j = next.fetch_add(1);
        if (j >= plan.jobs) {
            return false;
        }
        const unsigned long begin = j * plan.chunk;
        try {
            // The end is clipped to n, which matters for the extra asynchronous job whose chunk
            // runs past the end.
            body(begin, std::min(begin + plan.chunk, n));
        } catch (...) {
            loop.recordCurrentException();
        }
        // Counted down even after a failure, so waiters never hang on a failed chunk.
        loop.latch.countDown();
        return true;
    }
};

} // namespace

// Posts one job per chunk; each job claims whatever chunk is next, not a fixed one. Asynchronously
// the Waiter is returned at once; the shared pointers keep the plan and state alive until the last
// job finishes.
Waiter parallelForChunks(std::function<void(unsigned long, unsigned long)> body, unsigned long n, bool async,
                         unsigned long minChunk, unsigned long maxParts, ThreadPool& pool)
{
    auto run = std::make_shared<ChunkRun>();
    run->body = std::move(body);
    run->n = n;
    run->plan = planChunks(n, CONCURRENCY_LEVEL, minChunk, maxParts, async);
    auto state = std::make_shared<LoopState>(run->plan.jobs);
    for (unsigned long j = 0; j < run->plan.jobs; ++j) {
        // A job may find every chunk already claimed, by the caller or by other jobs, and then
        // does nothing.
        pool.submit([run, state] { run->runNext(*state); });
    }
    Waiter waiter(state);
    if (async) {
        return waiter;
    }
    if (run->plan.callerBegin < n) {
        try {
            run->body(run->plan.callerBegin, n);
        } catch (...) {
            state->recordCurrentException();
        }
    }
    // The caller claims chunks no worker has started yet, so the loop also finishes when all
    // workers are busy.
    while (run->runNext(*state)) {}
    waiter.wait();
    // wait() has already rethrown any failure, so an empty Waiter is returned.
    return Waiter();
}

} // namespace detail

ThreadPool::ThreadPool(unsigned workers, bool /*destroyQueue*/)
    : impl(std::make_unique<detail::ThreadPoolImpl>(workers))
{
    // The queue is a plain member here, so there is nothing to leave to the process: it is freed
    // with the pool once the workers have drained it and been joined.
}

ThreadPool::~ThreadPool() = default;

void ThreadPool::submit(std::function<void()> const& job)
{
    impl->post(job);
}

unsigned ThreadPool::workerCount() const
{
    return impl->size();
}

ThreadPool& defaultThreadPool()
{
    // Built on first call; the two extra workers beyond CONCURRENCY_LEVEL are in the shared pool,
    // not in the loop plans.
    static ThreadPool pool(CONCURRENCY_LEVEL + 2, false);
    return pool;
}

Latch::Latch(unsigned long count) : remaining(count) {}

void Latch::countDown()
{
    std::lock_guard lock(mutex);
    // The guard keeps a count already at zero from wrapping on extra calls.
    if (remaining > 0 && --remaining == 0) {
        zero.notify_all();
    }
}

void Latch::wait()
{
    std::unique_lock lock(mutex);
    zero.wait(lock, [this] { return remaining == 0; });
}

std::cv_status Latch::waitFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex);
    const bool done = zero.wait_for(lock, duration, [this] { return remaining == 0; });
    return done ? std::cv_status::no_timeout : std::cv_status::timeout;
}

std::uint64_t Latch::count() const
{
    std::lock_guard lock(mutex);
    return remaining;
}

// The loop this Waiter already followed is waited for (and its failure logged if undelivered)
// before it takes the other one.
Waiter& Waiter::operator=(Waiter&& other) noexcept
{
    if (this != &other) {
        waitQuietly();
        state = std::move(other.state);
    }
    return *this;
}

// Dropping a Waiter blocks until its loop ends, so an asynchronous loop never outlives the last
// Waiter of it.
Waiter::~Waiter()
{
    waitQuietly();
}

void Waiter::wait()
{
    if (!state) {
        return;
    }
    state->latch.wait();
    state->rethrowFailure();
}

std::cv_status Waiter::waitFor(std::chrono::milliseconds duration)
{
    if (!state) {
        return std::cv_status::no_timeout;
    }
    // A failure is rethrown only when the loop finished within the time; on timeout it stays for a
    // later wait.
    const auto status = state->latch.waitFor(duration);
    if (status == std::cv_status::no_timeout) {
        state->rethrowFailure();
    }
    return status;
}

void Waiter::waitQuietly() noexcept
{
    if (state) {
        state->latch.wait();
        state->logUndeliveredFailure();
    }
}

} // namespace threading
