// The tagged logger over the process-wide facade: levels, lazy messages, sinks and exceptions.
#include "log/ExceptionText.h"
#include "log/Logger.h"
#include "log/SinkWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using logging::Logger;
using logging::LogLevel;
using logging::Severity;

// Tag and message are copied into strings because the sink receives string_views that are only
// valid during the call.
struct Record {
    LogLevel level;
    std::string tag;
    std::string message;
    std::exception_ptr exception;
};

// Every test starts from the defaults and leaves them behind: the configuration is process-wide.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        // Puts the default standard-error writer back. A sink left by an earlier test would
        // otherwise capture `this` of a destroyed fixture.
        logging::setWriters({logging::defaultWriter()});
        logging::setMinimumSeverity(Severity::Info);
    }

    void captureAt(LogLevel minimum)
    {
        logging::setMinimumLevel(minimum);
        // The sink appends to `records` from whichever thread logs. The vector is unguarded, so it
        // is only used by tests that log from the test thread.
        logging::setSink([this](LogLevel level, std::string_view tag, std::string_view message,
                                const std::exception_ptr& exception) {
            records.push_back({level, std::string(tag), std::string(message), exception});
        });
    }

    std::vector<Record> records;
};

TEST_F(LoggerTest, MessagesBelowTheMinimumAreNeverBuilt)
{
    captureAt(LogLevel::Error);
    const Logger logger = Logger::withTag("io.corvane.test");
    bool built = false;
    // Warn is below the Error minimum, so logLazily never calls the function and `built` stays
    // false.
    logger.warn([&] {
        built = true;
        return std::string("costly");
    });
    logger.debug("dropped");
    logger.error("kept");

    EXPECT_FALSE(built);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[0].message, "kept");
    EXPECT_EQ(records[0].tag, "io.corvane.test");
}

TEST_F(LoggerTest, EachOperationReachesTheSinkWithItsLevel)
{
    captureAt(LogLevel::Debug);
    const Logger logger = Logger::withTag("io.corvane.ae.aegp");
    int calls = 0;
    logger.debug("d");
    logger.info([&] {
        ++calls;
        // A function returning const char* also satisfies MessageFunction because the result
        // converts to string_view.
        return "i";
    });
    logger.warn("w");
    logger.error([&] { return std::string("e"); });

    EXPECT_EQ(calls, 1);
    ASSERT_EQ(records.size(), 4u);
    const LogLevel levels[] = {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error};
    const char* messages[] = {"d", "i", "w", "e"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].level, levels[i]);
        EXPECT_EQ(records[i].message, messages[i]);
        EXPECT_EQ(records[i].tag, "io.corvane.ae.aegp");
        EXPECT_FALSE(records[i].exception);
    }
}

TEST_F(LoggerTest, AnExceptionIsLoggedWithAnEmptyMessage)
{
    captureAt(LogLevel::Debug);
    const std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("broken"));
    // An exception_ptr is not invocable, so this picks the exception overload rather than the lazy
    // one.
    Logger::withTag("t").info(failure);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::Info);
    EXPECT_EQ(records[0].message, "");
    EXPECT_EQ(records[0].exception, failure);
}

TEST_F(LoggerTest, LoggersShareOneMinimum)
{
    captureAt(LogLevel::Debug);
    const Logger first = Logger::withTag("first");
    const Logger second = Logger::withTag("second");
    // The minimum is one process-wide atomic, so changing it after both loggers exist affects both
    // of them.
    logging::setMinimumLevel(LogLevel::Warning);
    EXPECT_EQ(logging::minimumLevel(), LogLevel::Warning);
    first.info("no");
    second.info("no");
    logging::setMinimumLevel(LogLevel::Info);
    first.info("yes");
    second.info("yes");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].tag, "first");
    EXPECT_EQ(records[1].tag, "second");
}

TEST_F(LoggerTest, OtherFacadeSeveritiesMapToTheNearestLevel)
{
    captureAt(LogLevel::Debug);
    logging::setMinimumSeverity(Severity::Verbose);
    EXPECT_EQ(logging::minimumLevel(), LogLevel::Debug);
    // The facade's write takes the tag before the message, while Writer::write takes the message
    // before the tag.
    logging::write(Severity::Verbose, "other", "v");
    logging::write(Severity::Assert, "other", "a");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, LogLevel::Debug);
    EXPECT_EQ(records[1].level, LogLevel::Error);
}

TEST_F(LoggerTest, LevelsAndSeverities)
{
    const LogLevel levels[] = {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug};
    const char* names[] = {"Error", "Warning", "Info", "Debug"};
    const Severity severities[] = {Severity::Error, Severity::Warn, Severity::Info, Severity::Debug};
    for (int i = 0; i < 4; ++i) {
        // The enumerator's position is its ordinal: Error 0, Warning 1, Info 2, Debug 3.
        EXPECT_EQ(static_cast<int>(levels[i]), i);
        EXPECT_EQ(logging::toString(levels[i]), names[i]);
        EXPECT_EQ(logging::toSeverity(levels[i]), severities[i]);
        EXPECT_EQ(logging::toLogLevel(severities[i]), levels[i]);
    }
}

TEST_F(LoggerTest, FailuresOfMessageFunctionsAndSinksReachTheCaller)
{
    captureAt(LogLevel::Debug);
    const Logger logger = Logger::withTag("t");
    // logLazily calls the function without a try block, so the exception leaves debug() and no
    // record is written.
    EXPECT_THROW(logger.debug([]() -> std::string { throw std::runtime_error("message failed"); }), std::runtime_error);

    logging::setSink([](LogLevel, std::string_view, std::string_view, const std::exception_ptr&) {
        throw std::logic_error("sink failed");
    });
    // The facade loops over the writers without catching, so a throwing sink's exception reaches
    // the logging call.
    EXPECT_THROW(logger.error("x"), std::logic_error);
}

TEST_F(LoggerTest, DefaultOutputGoesToStandardErrorUntilASinkIsSet)
{
    // Relies on reset(): the default writer and an Info minimum, so the debug line is dropped.
    testing::internal::CaptureStderr();
    Logger::withTag("io.corvane.test").warn("careful");
    Logger::withTag("io.corvane.test").debug("below the default minimum");
    Logger::withTag("io.corvane.test").error(std::make_exception_ptr(std::invalid_argument("bad input")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning io.corvane.test: careful\nError io.corvane.test: std::invalid_argument: bad input\n");
}

TEST_F(LoggerTest, SwappingSinksWhileLoggingLosesNothing)
{
    logging::setMinimumLevel(LogLevel::Info);
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    // Each sink holds a reference to its counter; both counters outlive the threads, which are
    // joined before the check.
    const auto sinkCounting = [](std::atomic<int>& counter) {
        return [&counter](LogLevel, std::string_view, std::string_view, const std::exception_ptr&) { ++counter; };
    };
    logging::setSink(sinkCounting(first));

    constexpr int threads = 4;
    constexpr int perThread = 5000;
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
        loggers.emplace_back([] {
            const Logger logger = Logger::withTag("worker");
            for (int i = 0; i < perThread; ++i)
                logger.info("line");
        });
    }
    // The swaps alternate, with i = 0 choosing `second`. Each write copies the current list under
    // the holder's mutex, so each line reaches exactly one sink: 4 × 5000 = 20000 in total.
    for (int i = 0; i < 200; ++i) {
        logging::setSink(sinkCounting(i % 2 ? first : second));
    }
    for (auto& thread : loggers)
        thread.join();
    EXPECT_EQ(first + second, threads * perThread);
}

TEST(ExceptionText, DescribesNestedCauses)
{
    std::exception_ptr failure;
    try {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            // The thrown object is an unspecified type derived from std::logic_error and
            // std::nested_exception. Its demangled name therefore only contains
            // "std::logic_error", so the test searches instead of comparing.
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string text = logging::exceptionText(failure);
    EXPECT_NE(text.find("std::logic_error"), std::string::npos) << text;
    EXPECT_NE(text.find("outer\nCaused by: std::runtime_error: inner"), std::string::npos) << text;
    EXPECT_EQ(logging::exceptionText(nullptr), "");
    // A thrown int takes describe's catch-all branch, giving only the type name.
    EXPECT_EQ(logging::exceptionText(std::make_exception_ptr(42)), "int");
}

} // namespace
