// The rendering worker: one named thread running jobs one at a time in posting order, futures that
// carry results or the fixed failure, and a worker that survives every failure.
#include "RenderTest.h"

#include "log/ExceptionText.h"
#include "log/Facade.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace framework::detail {
// A worker of a test's own, which the test stops.
struct RenderingWorkerForTests {
    static std::unique_ptr<RenderingWorker> start() { return std::unique_ptr<RenderingWorker>(new RenderingWorker()); }
    static void stop(RenderingWorker& worker) { worker.stop(); }
};
} // namespace framework::detail

namespace {

using framework::JobFailedException;
using framework::detail::RenderingWorkerForTests;
using framework::renderingWorker;

// Records every log record with its attached exception: "<tag>|<message>|<exception text>".
class ExceptionLog : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& exception) override
    {
        if (severity == logging::Severity::Error) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(tag) + "|" + std::string(message) + "|" + logging::exceptionText(exception));
        }
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(RenderingWorker, RunsJobsOneAtATimeInPostingOrderOnOneThreadNamedForTheSystem)
{
    struct Ran {
        int poster;
        int index;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<Ran> ran;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    constexpr int posters = 3;
    constexpr int jobsEach = 40;

    std::vector<std::thread> threads;
    std::vector<std::future<void>> futures(posters * jobsEach);
    for (int poster = 0; poster < posters; ++poster) {
        threads.emplace_back([&, poster] {
            for (int index = 0; index < jobsEach; ++index) {
                futures[poster * jobsEach + index] = renderingWorker().post([&, poster, index] {
                    if (running.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    std::this_thread::yield();
                    {
                        std::lock_guard lock(mutex);
                        ran.push_back({poster, index, std::this_thread::get_id()});
                    }
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::future<void>& future : futures) {
        future.get();
    }

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(posters * jobsEach));
    std::vector<int> next(posters, 0);
    for (const Ran& job : ran) {
        EXPECT_EQ(job.index, next[job.poster]++) << "poster " << job.poster;
        EXPECT_EQ(job.thread, ran.front().thread);
    }
    EXPECT_NE(ran.front().thread, std::this_thread::get_id());

    const std::string systemName = rendertest::onWorker([] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::string(name);
    });
    EXPECT_EQ(systemName, "rendering worke");
}

TEST(RenderingWorker, HandsTheJobAnArgumentMovedFromThePoster)
{
    auto argument = std::make_unique<int>(7);
    const int* const address = argument.get();
    std::future<bool> sameObject = renderingWorker().post(
        std::move(argument), [address](std::unique_ptr<int>& received) { return received.get() == address; });
    EXPECT_TRUE(sameObject.get());
}

// Whatever a job throws, its waiter gets the fixed failure, the worker reports the job's own failure
// on standard error and in the plug-in log, and the next job runs.
TEST(RenderingWorker, AFailedJobFailsOnlyItsWaiterAndTheWorkerGoesOn)
{
    struct Row {
        std::string name;
        std::function<void()> job;
        std::string failure;
    };
    const Row rows[] = {
        {"plug-in failure", [] { throw utils::IllegalStateException("no context"); },
         "utils::IllegalStateException: no context"},
        {"fatal failure", [] { throw utils::NotImplementedError(); },
         "utils::NotImplementedError: An operation is not implemented."},
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc: std::bad_alloc"},
    };
    const auto log = std::make_shared<ExceptionLog>();
    logging::setWriters({log});
    for (const Row& row : rows) {
        testing::internal::CaptureStderr();
        std::future<void> failed = renderingWorker().post(row.job);
        // A poster that drops its future sees nothing of the failure.
        renderingWorker().post(row.job);
        std::future<int> next = renderingWorker().post([] { return 42; });

        try {
            failed.get();
            ADD_FAILURE() << row.name << ": the wait returned";
        } catch (const JobFailedException& e) {
            EXPECT_STREQ(e.what(), "Job has thrown an exception") << row.name;
        }
        EXPECT_EQ(next.get(), 42) << row.name;
        const std::string report = "Job has thrown an exception on the rendering worker: " + row.failure + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report + report) << row.name;
        const std::string logged =
            "io.corvane.framework.RenderingWorker|Job has thrown an exception on the rendering worker|" + row.failure;
        EXPECT_EQ(log->take(), (std::vector<std::string>{logged, logged})) << row.name;
    }
    logging::setWriters({logging::defaultWriter()});
}

// The jobs still queued when the worker stops fail as soon as it stops, while the job it is running
// runs to its end: no waiter is handed a broken promise.
TEST(RenderingWorker, JobsTheStopDropsFailTheirWaiters)
{
    using namespace std::chrono_literals;
    const std::unique_ptr<framework::RenderingWorker> worker = RenderingWorkerForTests::start();
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::future<int> running = worker->post([&] {
        started.set_value();
        released.wait();
        return 1;
    });
    started.get_future().wait();
    std::future<int> queued = worker->post([] { return 2; });
    std::future<void> queuedVoid = worker->post([] {});

    std::thread stopper([&] { RenderingWorkerForTests::stop(*worker); });
    const bool failedWhileTheJobRan = queued.wait_for(10s) == std::future_status::ready &&
        queuedVoid.wait_for(10s) == std::future_status::ready;
    release.set_value();
    stopper.join();

    EXPECT_TRUE(failedWhileTheJobRan);
    EXPECT_THROW(queued.get(), JobFailedException);
    EXPECT_THROW(queuedVoid.get(), JobFailedException);
    EXPECT_EQ(running.get(), 1);
}

// Nothing would run a job posted after the stop: it fails at once instead of blocking its waiter.
TEST(RenderingWorker, AJobPostedAfterTheStopFailsAtOnce)
{
    using namespace std::chrono_literals;
    const std::unique_ptr<framework::RenderingWorker> worker = RenderingWorkerForTests::start();
    RenderingWorkerForTests::stop(*worker);

    bool ran = false;
    std::future<bool> late = worker->post([&ran] { return ran = true; });
    ASSERT_EQ(late.wait_for(0s), std::future_status::ready) << "a job posted after the stop waits for nothing";
    EXPECT_THROW(late.get(), JobFailedException);
    EXPECT_FALSE(ran);
}

} // namespace
