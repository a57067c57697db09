// The host's line handler with the default threshold. The handler is installed once per process,
// so this executable has its own.
#include "logging/Logging.h"
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Filled by the first installed handler and emptied by installOnce at the start of each test.
std::vector<std::string> firstLines;
// The second installation's handler writes here; the first test requires it to stay empty.
std::vector<std::string> secondLines;
// Set by a test to make the first handler throw once; the handler clears it before throwing, so
// only that one record is lost.
bool throwNext = false;

void installOnce()
{
    // A function-local static runs its initializer once per process, so every test can call
    // installOnce while the handlers are installed a single time.
    static const bool installed = [] {
        wn::initLoggingWithHandlerAppender([](std::string const& line) {
            if (throwNext) {
                throwNext = false;
                throw std::runtime_error("handler failed");
            }
            firstLines.push_back(line);
        });
        wn::initLoggingWithHandlerAppender([](std::string const& line) { secondLines.push_back(line); });
        return true;
    }();
    (void)installed;
    // Drops lines from earlier tests so each test counts only its own records.
    firstLines.clear();
}

TEST(HandlerLogging, DefaultThresholdPassesErrorsOnlyToTheFirstHandlerOnce)
{
    installOnce();
    EXPECT_TRUE(logging::LOGGING_ENABLED);
    // With the default threshold, INFO and WARN are dropped and ERROR and FATAL reach the handler;
    // FATAL does not stop the test.
    WN_LOG_INFO << "info record";
    WN_LOG_WARN << "warn record";
    WN_LOG_ERROR << "error " << 7;
    WN_LOG_FATAL << "fatal record";

    ASSERT_EQ(firstLines.size(), 2u);
    const std::regex shape(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[ERROR\]\[(\d+)\] error 7\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(firstLines[0], match, shape)) << firstLines[0];
    // The bracketed number after the severity is the id of the thread that logged.
    EXPECT_EQ(std::stoul(match[1].str()), logging::currentThreadId());
    EXPECT_NE(firstLines[1].find("][FATAL]["), std::string::npos);
    EXPECT_TRUE(secondLines.empty());
}

TEST(HandlerLogging, RecordsFromWorkerThreadsArriveWhole)
{
    installOnce();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                WN_LOG_ERROR << "thread " << t << " record " << i;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads × 50 records; each line must hold exactly one newline, at its end.
    ASSERT_EQ(firstLines.size(), 200u);
    for (auto const& line : firstLines) {
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    }
}

TEST(HandlerLogging, ThrowingHandlerPropagatesAndLoggingGoesOn)
{
    installOnce();
    throwNext = true;
    // The handler's exception leaves the logging statement itself.
    EXPECT_THROW(WN_LOG_ERROR << "lost", std::runtime_error);
    WN_LOG_ERROR << "kept";
    ASSERT_EQ(firstLines.size(), 1u);
    EXPECT_NE(firstLines[0].find("] kept\n"), std::string::npos);
}

// A job that throws out of a worker is reported, and the pool keeps serving.
TEST(HandlerLogging, ThrowingPoolJobIsLoggedAsError)
{
    installOnce();
    bool ranAfter = false;
    {
        // With one worker, the second job runs only after the first has thrown; leaving the block
        // destroys the pool, and ranAfter must be true afterwards.
        threading::ThreadPool pool(1, true);
        pool.submit([] { throw std::runtime_error("job failed"); });
        pool.submit([&ranAfter] { ranAfter = true; });
    }
    EXPECT_TRUE(ranAfter);
    ASSERT_EQ(firstLines.size(), 1u);
    EXPECT_NE(firstLines[0].find("][ERROR]["), std::string::npos);
    EXPECT_NE(firstLines[0].find("] a pool job failed: job failed\n"), std::string::npos) << firstLines[0];
}

// An asynchronous loop whose handle is dropped without a wait still reports its failure, once;
// a failure that a wait rethrew is not logged again.
TEST(HandlerLogging, FailureOfAnAsyncLoopNobodyWaitedForIsLoggedAsError)
{
    installOnce();
    threading::ThreadPool pool(2, true);
    auto body = [](unsigned long i) {
        if (i == 2) {
            throw std::runtime_error("item 2 failed");
        }
    };
    {
        // With the third argument true, the call returns a Waiter; item 2 throws, and the Waiter
        // is destroyed at the end of the block without a wait.
        threading::Waiter dropped =
            threading::detail::parallelForImpl<decltype(body), false>(body, 4, true, 1, 1, pool);
    }
    ASSERT_EQ(firstLines.size(), 1u);
    EXPECT_NE(firstLines[0].find("][ERROR]["), std::string::npos);
    EXPECT_NE(firstLines[0].find("] a parallel loop failed and nobody waited for it: item 2 failed\n"),
              std::string::npos)
        << firstLines[0];

    firstLines.clear();
    {
        threading::Waiter waited = threading::detail::parallelForImpl<decltype(body), false>(body, 4, true, 1, 1, pool);
        EXPECT_THROW(waited.wait(), std::runtime_error);
    }
    // With the third argument false, the failure comes out of the call itself; like the one
    // rethrown by wait, it adds no log line.
    EXPECT_THROW((threading::detail::parallelForImpl<decltype(body), false>(body, 4, false, 1, 1, pool)),
                 std::runtime_error);
    EXPECT_TRUE(firstLines.empty());
}

} // namespace
