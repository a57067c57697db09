/*
 * Checks the text layout of one log line, the name given to each severity number and which
 * severities the default threshold lets through.
 */
#include "logging/Logging.h"

#include <gtest/gtest.h>

#include <ctime>

namespace logging {
namespace {

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                int millis)
{
    // Calendar values become mktime's offsets; tm_isdst = -1 lets mktime decide daylight saving,
    // so the point prints back as the same local time.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
}

TEST(LogFormat, LineHasPaddedLocalTimeSeverityAndThread)
{
    const auto time = localTime(2024, 3, 7, 9, 5, 2, 45);
    // Fields in order: time, severity, thread id and message; milliseconds are zero-padded to
    // three digits.
    EXPECT_EQ(CorvaneLoggingFormatter::format({time, 2, 259, "x"}), "[2024-03-07 09:05:02.045][ERROR][259] x\n");
    // The largest 32-bit thread id prints in full, and an empty message still leaves the space and
    // newline.
    EXPECT_EQ(CorvaneLoggingFormatter::format({localTime(2024, 12, 31, 23, 59, 59, 999), 4, 4294967295u, ""}),
              "[2024-12-31 23:59:59.999][INFO][4294967295] \n");
}

TEST(LogFormat, SeverityNames)
{
    // Severities outside 1..6 map to NONE.
    const std::vector<std::pair<int, std::string>> names{{0, "NONE"}, {1, "FATAL"}, {2, "ERROR"},
                                                         {3, "WARN"}, {4, "INFO"},  {5, "DEBUG"},
                                                         {6, "VERB"}, {7, "NONE"},  {-1, "NONE"}};
    for (auto const& [severity, name] : names) {
        EXPECT_EQ(severityName(severity), name) << severity;
    }
}

TEST(LogFormat, DefaultThresholdIsError)
{
    EXPECT_TRUE(LOGGING_ENABLED);
    // Error and fatal pass the default threshold; warning and debug are filtered.
    EXPECT_TRUE(isEnabled(Severity::fatal));
    EXPECT_TRUE(isEnabled(Severity::error));
    EXPECT_FALSE(isEnabled(Severity::warning));
    EXPECT_FALSE(isEnabled(Severity::debug));
}

} // namespace
} // namespace logging
