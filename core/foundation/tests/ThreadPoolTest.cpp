/*
 * Tests the threading layer: the concurrency level, how parallel loops are cut into chunks, Latch,
 * the per-index and ranged loops in their synchronous and async forms, ThreadPool, runParallel
 * futures and runParallelAndWait. detail::planChunks alone decides the chunk size, how many jobs
 * go to the pool and where the caller's own remainder starts, and the parameterized test checks it
 * directly. Most other tests build a ThreadPool of known size and pass it to
 * detail::parallelForImpl, so the loop runs on that pool.
 */
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace threading {
namespace {

TEST(ConcurrencyLevel, NeverBelowTwo)
{
    // Requested levels below 2 become 2, and higher ones pass through unchanged.
    EXPECT_EQ(detail::concurrencyLevelFor(0), 2u);
    EXPECT_EQ(detail::concurrencyLevelFor(1), 2u);
    EXPECT_EQ(detail::concurrencyLevelFor(2), 2u);
    EXPECT_EQ(detail::concurrencyLevelFor(8), 8u);
    EXPECT_GE(CONCURRENCY_LEVEL, 2u);
    // The default pool has two workers beyond CONCURRENCY_LEVEL.
    EXPECT_EQ(defaultThreadPool().workerCount(), CONCURRENCY_LEVEL + 2);
}

// n, concurrency, minChunk, maxParts and async are the inputs; chunk, jobs and callerBegin are the
// expected plan.
struct PlanCase {
    unsigned long n;
    std::uint32_t concurrency;
    unsigned long minChunk;
    unsigned long maxParts;
    bool async;
    unsigned long chunk;
    unsigned long jobs;
    unsigned long callerBegin;
};

class ChunkPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChunkPlanTest, CutsTheRangeIntoJobsAndACallerRemainder)
{
    const PlanCase c = GetParam();
    const detail::ChunkPlan plan = detail::planChunks(c.n, c.concurrency, c.minChunk, c.maxParts, c.async);
    EXPECT_EQ(plan.chunk, c.chunk);
    EXPECT_EQ(plan.jobs, c.jobs);
    EXPECT_EQ(plan.callerBegin, c.callerBegin);
}

// In these rows the chunk is n / maxParts rounded down, but not below minChunk. For 23 / 7 the
// chunk is 3, 7 full jobs cover [0, 21) and the caller takes 21 and 22, while the async form
// queues that remainder as an eighth job.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkPlanTest,
    ::testing::Values(
        // n 23 on 8: seven jobs of three, the caller runs 21 and 22; the async form queues [21, 23).
        PlanCase{23, 8, 1, 7, false, 3, 7, 21}, PlanCase{23, 8, 1, 7, true, 3, 8, 23},
        // n 20: ten jobs of two, nothing left.
        PlanCase{20, 8, 1, 7, false, 2, 10, 20},
        // n 5: chunks shrink to minChunk, so five jobs of one.
        PlanCase{5, 8, 1, 7, false, 1, 5, 5},
        // minChunk 8 over 5 items: no job, the caller runs all.
        PlanCase{5, 8, 8, 7, false, 8, 0, 0}, PlanCase{5, 8, 8, 7, true, 8, 1, 5},
        // Nothing to do.
        PlanCase{0, 8, 1, 7, false, 1, 0, 0}, PlanCase{0, 8, 1, 7, true, 1, 0, 0},
        // Concurrency 2 uses one part; maxParts caps the parts, not the jobs.
        PlanCase{10, 2, 1, 1, false, 10, 1, 10}, PlanCase{10, 8, 1, 3, false, 3, 3, 9},
        // Zero minChunk and maxParts count as one.
        PlanCase{4, 8, 0, 0, false, 4, 1, 4}),
    [](::testing::TestParamInfo<PlanCase> const& info) {
        // gtest needs distinct names made of letters, digits and underscores, so every input goes
        // into the name.
        const PlanCase& c = info.param;
        return "n" + std::to_string(c.n) + "_concurrency" + std::to_string(c.concurrency) + "_minChunk" +
            std::to_string(c.minChunk) + "_maxParts" + std::to_string(c.maxParts) + (c.async ? "_async" : "_sync");
    });

TEST(Latch, CountsDownToZeroAndStaysThere)
{
    // The latch starts at 2, so a short wait times out.
    Latch latch(2);
    EXPECT_EQ(latch.waitFor(std::chrono::milliseconds(1)), std::cv_status::timeout);
    latch.countDown();
    latch.countDown();
    // A third countDown leaves the count at 0 instead of wrapping around.
    latch.countDown();
    EXPECT_EQ(latch.count(), 0u);
    EXPECT_EQ(latch.waitFor(std::chrono::milliseconds(0)), std::cv_status::no_timeout);
    latch.wait();
}

TEST(ParallelFor, VisitsEveryIndexOnceInBothForms)
{
    ThreadPool pool(4, true);
    for (unsigned long n : {0ul, 1ul, 5ul, 23ul, 1000ul}) {
        for (bool async : {false, true}) {
            // Every index has its own atomic counter and must be hit exactly once. The vector is
            // sized at construction because atomics cannot be moved.
            std::vector<std::atomic<int>> hits(n);
            auto body = [&hits](unsigned long i) { hits[i].fetch_add(1); };
            Waiter waiter = detail::parallelForImpl<decltype(body), false>(body, n, async, 1, 3, pool);
            // The synchronous form has finished before returning and gives an empty Waiter; the
            // async form gives a handle to wait on.
            EXPECT_EQ(waiter.empty(), !async);
            waiter.wait();
            for (unsigned long i = 0; i < n; ++i) {
                ASSERT_EQ(hits[i].load(), 1) << "n " << n << " async " << async << " index " << i;
            }
        }
    }
}

TEST(ParallelFor, RangedFormGetsContiguousChunks)
{
    ThreadPool pool(3, true);
    std::mutex mutex;
    std::vector<std::pair<unsigned long, unsigned long>> ranges;
    auto body = [&](unsigned long begin, unsigned long end) {
        std::lock_guard lock(mutex);
        ranges.emplace_back(begin, end);
    };
    // The ranged body gets [begin, end) pairs; once sorted, they must tile [0, 23) with no gap and
    // no overlap.
    detail::parallelForImpl<decltype(body), true>(body, 23, false, 1, 7, pool);
    std::sort(ranges.begin(), ranges.end());
    unsigned long next = 0;
    for (auto [begin, end] : ranges) {
        EXPECT_EQ(begin, next);
        EXPECT_LT(begin, end);
        next = end;
    }
    EXPECT_EQ(next, 23u);
}

TEST(ParallelFor, AsyncWaiterCanBePolled)
{
    ThreadPool pool(2, true);
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    // Every call spins until release is set, so the first poll must time out.
    auto body = [&](unsigned long) {
        while (!release.load()) {
            std::this_thread::yield();
        }
        done.fetch_add(1);
    };
    Waiter waiter = detail::parallelForImpl<decltype(body), false>(body, 4, true, 1, 1, pool);
    EXPECT_EQ(waiter.waitFor(std::chrono::milliseconds(5)), std::cv_status::timeout);
    release = true;
    // Polling continues until every job has finished.
    while (waiter.waitFor(std::chrono::milliseconds(60)) == std::cv_status::timeout) {}
    EXPECT_EQ(done.load(), 4);
}

// The loop's jobs refer to the caller's function, so dropping the handle waits for them.
TEST(ParallelFor, DroppedAsyncHandleWaitsForItsJobs)
{
    ThreadPool pool(2, true);
    std::atomic<int> done{0};
    {
        auto body = [&done](unsigned long) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            done.fetch_add(1);
        };
        // The waiter is destroyed at the end of this block, while body goes out of scope; all six
        // calls must be done by then.
        Waiter waiter = detail::parallelForImpl<decltype(body), false>(body, 6, true, 1, 1, pool);
    }
    EXPECT_EQ(done.load(), 6);
}

// Holds when parallelForAsync accepts a body of type F, value category included.
template <class F>
concept AsyncLoopTakes = requires(F&& body)
{
    parallelForAsync(1ul, std::forward<F>(body));
};

// Queued jobs keep a reference to the body: a temporary would be gone before they call it.
TEST(ParallelFor, AsyncLoopRefusesATemporaryBodyAtCompileTime)
{
    auto body = [](unsigned long) {};
    using Body = decltype(body);
    // References to a named body are accepted, while rvalues of either constness are rejected.
    static_assert(AsyncLoopTakes<Body&>);
    static_assert(AsyncLoopTakes<Body const&>);
    static_assert(!AsyncLoopTakes<Body>);
    static_assert(!AsyncLoopTakes<Body const>);
    Waiter waiter = parallelForAsync(3, body);
    waiter.wait();
}

// A throwing chunk must not end the process; the waiter sees the first failure only once every
// job has finished, also when the caller's own share is the one that throws.
TEST(ParallelFor, FailureReachesWaiterAfterAllJobsFinished)
{
    ThreadPool pool(4, true);
    // Index 0 lies in the first pool chunk, so both the pool's share and the caller's share are
    // tried.
    for (unsigned long failing : {0ul, 22ul}) { // 22 lies in the caller's share for n 23 on 8
        std::atomic<int> finished{0};
        auto body = [&](unsigned long i) {
            if (i == failing) {
                throw std::runtime_error("chunk failed");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            finished.fetch_add(1);
        };
        // The extra parentheses keep the comma in the template arguments from splitting the macro
        // argument.
        EXPECT_THROW((detail::parallelForImpl<decltype(body), false>(body, 23, false, 1, 7, pool)), std::runtime_error);
        // Every other index of the throwing index's chunk is skipped; all other chunks completed.
        const int expectedAtLeast = 23 - static_cast<int>(detail::planChunks(23, CONCURRENCY_LEVEL, 1, 7, false).chunk);
        EXPECT_GE(finished.load(), expectedAtLeast) << "failing index " << failing;
    }
}

TEST(ParallelFor, AsyncFailureIsRethrownByWait)
{
    ThreadPool pool(2, true);
    auto body = [](unsigned long i) {
        if (i == 3) {
            throw std::logic_error("bad item");
        }
    };
    // The failure in the queued job is held until wait rethrows it.
    Waiter waiter = detail::parallelForImpl<decltype(body), false>(body, 8, true, 1, 3, pool);
    EXPECT_THROW(waiter.wait(), std::logic_error);
}

// Three pool jobs each run a synchronous loop on the same four-worker pool and wait for it.
TEST(ParallelFor, NestedSynchronousLoopsOnTheSamePoolComplete)
{
    // Three outer jobs each run a 16-item loop on the same pool, giving 3 × 16 = 48 items in
    // total.
    ThreadPool pool(4, true);
    std::atomic<int> items{0};
    std::vector<Future<void>> outer;
    for (int k = 0; k < 3; ++k) {
        outer.push_back(runParallel(
            [&] {
                auto body = [&](unsigned long) { items.fetch_add(1); };
                detail::parallelForImpl<decltype(body), false>(body, 16, false, 1, 1, pool);
            },
            pool));
    }
    for (auto& f : outer) {
        f.get();
    }
    EXPECT_EQ(items.load(), 48);
}

// A loop started on a pool worker while every other worker is busy: the caller takes over the
// queued chunks instead of waiting for a worker to free up.
TEST(ParallelFor, LoopOnABusyPoolDoesNotWaitForQueuedChunks)
{
    // With two workers, the blocker holds one until loopDone is set or five seconds pass.
    ThreadPool pool(2, true);
    std::mutex mutex;
    std::condition_variable changed;
    bool loopDone = false;
    bool blockerStarted = false;
    Future<bool> blocker = runParallel(
        [&] {
            std::unique_lock lock(mutex);
            blockerStarted = true;
            changed.notify_all();
            // The result is whether loopDone was seen before the timeout, and the final check
            // relies on it.
            return changed.wait_for(lock, std::chrono::seconds(5), [&] { return loopDone; });
        },
        pool);
    {
        std::unique_lock lock(mutex);
        // The loop starts only once the blocker runs, so just one worker is free.
        changed.wait(lock, [&] { return blockerStarted; });
    }
    std::atomic<int> items{0};
    Future<void> loop = runParallel(
        [&] {
            auto body = [&](unsigned long) { items.fetch_add(1); };
            // This loop runs on the one free worker while the other is held.
            detail::parallelForImpl<decltype(body), false>(body, 16, false, 1, 7, pool);
            std::lock_guard lock(mutex);
            loopDone = true;
            changed.notify_all();
        },
        pool);
    loop.get();
    EXPECT_EQ(items.load(), 16);
    EXPECT_TRUE(blocker.get()) << "the loop waited for the blocked worker";
}

TEST(ThreadPool, SurvivesAThrowingJobAndDrainsQueueOnDestruction)
{
    std::atomic<int> ran{0};
    {
        // With one worker, the first job throws. The worker must carry on, and destroying the pool
        // must still run all 50 queued jobs.
        ThreadPool pool(1, true);
        pool.submit([] { throw std::runtime_error("job failed"); });
        for (int i = 0; i < 50; ++i) {
            pool.submit([&ran] { ran.fetch_add(1); });
        }
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(RunParallel, DeliversValueOrException)
{
    ThreadPool pool(2, true);
    Future<int> value = runParallel([] { return 42; }, pool);
    // The exception thrown in the job is carried to get() on the future.
    Future<int> failure = runParallel([]() -> int { throw std::out_of_range("no value"); }, pool);
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failure.get(), std::out_of_range);
}

TEST(RunParallel, ReadinessPollAndDestructorWaitsForTheJob)
{
    ThreadPool pool(2, true);
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        Future<void> future = runParallel(
            [&] {
                while (!release.load()) {
                    std::this_thread::yield();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                finished = true;
            },
            pool);
        // isReady(0) polls without waiting; the job is still spinning. The destructor at the
        // block's end must then wait for the job, including its 5 ms sleep.
        EXPECT_FALSE(future.isReady(0));
        release = true;
    }
    EXPECT_TRUE(finished.load());
}

TEST(RunParallelAndWait, RunsEveryWorkerFirstOnCaller)
{
    ThreadPool pool(3, true);
    const auto caller = std::this_thread::get_id();
    // Each of the 13 functions records the thread it ran on.
    std::vector<std::thread::id> ids(13);
    std::vector<std::function<void()>> workers;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        workers.emplace_back([&ids, i] { ids[i] = std::this_thread::get_id(); });
    }
    runParallelAndWait(workers.begin(), workers.end(), pool);
    // The first function runs on the caller and the rest on pool threads, and a default thread::id
    // would mean a function never ran.
    EXPECT_EQ(ids[0], caller);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], std::thread::id()) << i;
        EXPECT_NE(ids[i], caller) << i;
    }
    // An empty range must return without running anything.
    runParallelAndWait(workers.begin(), workers.begin(), pool); // empty range: nothing to do
}

TEST(RunParallelAndWait, RethrowsAfterAllWorkersFinished)
{
    ThreadPool pool(2, true);
    std::atomic<int> finished{0};
    // The first function throws at once, yet the call rethrows only after the other two have
    // finished, so finished reaches 2.
    std::vector<std::function<void()>> workers{[] { throw std::runtime_error("first failed"); },
                                               [&] {
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                   finished.fetch_add(1);
                                               },
                                               [&] { finished.fetch_add(1); }};
    EXPECT_THROW(runParallelAndWait(workers.begin(), workers.end(), pool), std::runtime_error);
    EXPECT_EQ(finished.load(), 2);
}

} // namespace
} // namespace threading
