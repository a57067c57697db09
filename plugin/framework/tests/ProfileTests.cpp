/*
 * Tests the timing helpers, which run a block, hand back its result and log one Info line of whole
 * milliseconds under the profile tag. The fixture replaces the logging writers with one that
 * records every line as tag|severity|message, and it puts the default writer back afterwards. A
 * clock whose reading moves forward by a fixed step on each call makes the measured times exact.
 * The tests cover how milliseconds are counted, the absence of a line when the block throws or
 * Info is filtered out, and calls made from several threads.
 */
#include "framework/utils/Profile.h"

#include "log/Facade.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class CapturingWriter : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr&) override
    {
        // AnyThread writes from four threads at once, so each append happens under the mutex and
        // no two appends to the vector overlap.
        std::lock_guard lock(mutex);
        // Only Info is spelled out; any other severity shows as "?", so a line logged at an
        // unexpected level fails the comparison.
        lines.push_back(std::string(tag) + "|" + (severity == logging::Severity::Info ? "I" : "?") + "|" +
                        std::string(message));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A clock that advances by a set step at every reading.
struct SteppingClock {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<SteppingClock>;
    static constexpr bool is_steady = true;
    // These are static and outlive a single test, so each test sets both values before it measures
    // anything.
    static inline std::int64_t now_ns = 0;
    static inline std::int64_t step_ns = 0;
    // Returns the current reading first and advances afterwards, so a measurement's first call
    // sees now_ns and its second sees now_ns + step_ns.
    static time_point now()
    {
        const time_point reading{duration{now_ns}};
        now_ns += step_ns;
        return reading;
    }
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writer = std::make_shared<CapturingWriter>();
        logging::setWriters({writer});
        logging::setMinimumSeverity(logging::Severity::Info);
    }
    void TearDown() override
    {
        logging::setMinimumSeverity(logging::Severity::Info);
        // Restores the default writer so that later tests don't log into a writer this test has
        // finished with.
        logging::setWriters({logging::defaultWriter()});
    }
    std::shared_ptr<CapturingWriter> writer;
};

TEST_F(ProfileTest, OneInfoLineWithWholeMilliseconds)
{
    // The readings are 5 ns and 1,900,005 ns, which truncate to 0 ms and 1 ms, so the line says 1
    // ms; the block's 42 is returned unchanged.
    SteppingClock::now_ns = 5;
    SteppingClock::step_ns = 1'900'000;
    EXPECT_EQ(utils::measureTimeValueMillis<SteppingClock>("load world", [] { return 42; }), 42);
    // Two readings 0.9 ms and 2.5 ms after a millisecond boundary: truncated separately, they differ by 2.
    SteppingClock::now_ns = 900'000;
    // The readings are 900,000 and 2,500,000 ns, really 1.6 ms apart: subtracting first and
    // truncating afterwards would print 1 ms, not the 2 ms expected here.
    SteppingClock::step_ns = 1'600'000;
    utils::measureTimeMillis<SteppingClock>("draw", [] {});
    const std::vector<std::string> expected = {"io.corvane.utils.profile|I|load world took 1 ms",
                                               "io.corvane.utils.profile|I|draw took 2 ms"};
    EXPECT_EQ(writer->lines, expected);
}

TEST_F(ProfileTest, NoLineForAFailingBlockOrBelowInfo)
{
    // The exception reaches the caller and no line is logged for the failed block.
    EXPECT_THROW(utils::measureTimeValueMillis("fails", []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    // With Warn as the minimum, the Info line of the next call is filtered out, so neither call
    // leaves a line.
    logging::setMinimumSeverity(logging::Severity::Warn);
    utils::measureTimeMillis("quiet", [] {});
    EXPECT_TRUE(writer->lines.empty());
}

TEST_F(ProfileTest, AnyThread)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] { utils::measureTimeMillis("worker", [] {}); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four lines are expected; a lost append under concurrent writes would make the count fall
    // short.
    EXPECT_EQ(writer->lines.size(), 4u);
}

} // namespace
