// Timing logs: run a block and write one line at Info level with its duration in whole milliseconds,
// "label took N ms", on the logger tagged "io.corvane.utils.profile". Usable from any thread; the line
// is built only when Info is admitted, and a block that fails writes none.
#pragma once

#include "log/Logger.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace utils {

const logging::Logger& profileLogger();

// "label took N ms".
std::string timingLine(std::string_view label, std::int64_t milliseconds);

// Runs the block, logs the elapsed time (fraction of a millisecond dropped) and returns its value.
// `Clock` is any monotonic clock.
template <class Clock = std::chrono::steady_clock, class F>
auto measureTimeValueMillis(std::string_view label, F&& block) -> std::invoke_result_t<F&>
{
    const auto start = Clock::now();
    auto value = block();
    const auto elapsed = Clock::now() - start;
    profileLogger().info(
        [&] { return timingLine(label, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()); });
    return value;
}

// Runs the block and logs the difference of two clock readings, each truncated to milliseconds.
template <class Clock = std::chrono::steady_clock, class F>
void measureTimeMillis(std::string_view label, F&& block)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto first = duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
    block();
    const auto second = duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
    profileLogger().info([&] { return timingLine(label, second - first); });
}

} // namespace utils
