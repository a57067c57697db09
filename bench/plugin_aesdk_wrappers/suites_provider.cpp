// Cost of the suites provider that every host command builds: construction alone, and construction
// with one suite read, acquired and released, against a broker that answers at once.
#include "ae/SuitesProvider.h"

#include <benchmark/benchmark.h>

namespace {

PF_HandleSuite1 handleSuite{};

SPErr acquire(const char*, A_long, const void** suite)
{
    *suite = &handleSuite;
    return 0;
}
SPErr release(const char*, A_long)
{
    return 0;
}

const SPBasicSuite basic{acquire, release, nullptr, nullptr, nullptr, nullptr, nullptr};

void ConstructAndTerminate(benchmark::State& state)
{
    for (auto _ : state) {
        utils::LifetimeDefinition command;
        ae::SuitesProvider suites(basic, command.lifetime());
        benchmark::DoNotOptimize(&suites);
        command.terminate();
    }
}
BENCHMARK(ConstructAndTerminate);

void ConstructReadOneAndTerminate(benchmark::State& state)
{
    for (auto _ : state) {
        utils::LifetimeDefinition command;
        ae::SuitesProvider suites(basic, command.lifetime());
        benchmark::DoNotOptimize(&suites.pfHandleSuite1());
        command.terminate();
    }
}
BENCHMARK(ConstructReadOneAndTerminate);

void RepeatedRead(benchmark::State& state)
{
    utils::LifetimeDefinition command;
    ae::SuitesProvider suites(basic, command.lifetime());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&suites.pfHandleSuite1());
    }
    command.terminate();
}
BENCHMARK(RepeatedRead);

} // namespace
