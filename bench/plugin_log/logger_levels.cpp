// Cost of a log call: below the minimum (the level test only) and above it (through a sink).
#include "log/Logger.h"
#include "log/SinkWriter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void DebugBelowMinimumWithMessageFunction(benchmark::State& state)
{
    // With the minimum at Warning, every debug call in the loop is below it.
    logging::setMinimumLevel(logging::LogLevel::Warning);
    const logging::Logger logger = logging::Logger::withTag("io.corvane.bench");
    int frame = 0;
    for (auto _ : state) {
        // The message is passed as a function instead of a built string, so the loop measures the
        // below-minimum path with a message function.
        logger.debug([&] { return "Tracked frame " + std::to_string(frame); });
        // Changing the captured counter through DoNotOptimize keeps the lambda's capture live on
        // every iteration.
        benchmark::DoNotOptimize(++frame);
    }
}
BENCHMARK(DebugBelowMinimumWithMessageFunction);

void InfoThroughASink(benchmark::State& state)
{
    logging::setMinimumLevel(logging::LogLevel::Info);
    std::size_t bytes = 0;
    // The sink only adds up message sizes, so little beyond the logger's own path is timed. The
    // total is kept live after the loop.
    logging::setSink([&](logging::LogLevel, std::string_view, std::string_view message, const std::exception_ptr&) {
        bytes += message.size();
    });
    const logging::Logger logger = logging::Logger::withTag("io.corvane.bench");
    for (auto _ : state) {
        logger.info("Tracked frame");
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(InfoThroughASink);

} // namespace
