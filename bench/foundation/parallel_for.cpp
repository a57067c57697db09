// Overhead of the parallel loops on the default pool against a plain loop.
#include "threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Each call writes only element i, so calls on different indices never touch the same element.
void fill(std::vector<float>& data, unsigned long i)
{
    data[i] = std::sqrt(static_cast<float>(i));
}

void BM_SerialLoop(benchmark::State& state)
{
    // The vector is allocated once; every timed pass rewrites the same values.
    std::vector<float> data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (unsigned long i = 0; i < data.size(); ++i) {
            fill(data, i);
        }
        // Passing the buffer address keeps the compiler from dropping the stores.
        benchmark::DoNotOptimize(data.data());
    }
}

void BM_ParallelFor(benchmark::State& state)
{
    std::vector<float> data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The lambda runs once per index, so per-call dispatch cost is part of the time.
        threading::parallelFor(data.size(), [&data](unsigned long i) { fill(data, i); });
        benchmark::DoNotOptimize(data.data());
    }
}

void BM_ParallelForRanges(benchmark::State& state)
{
    std::vector<float> data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The callback gets half-open [begin, end) chunks and loops inside each.
        threading::parallelForRanges(data.size(), [&data](unsigned long begin, unsigned long end) {
            for (unsigned long i = begin; i < end; ++i) {
                fill(data, i);
            }
        });
        benchmark::DoNotOptimize(data.data());
    }
}

// Sizes from 1 to 1048576 show the fixed cost of handing work to the pool against the per-element
// work.
BENCHMARK(BM_SerialLoop)->Arg(1)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ParallelFor)->Arg(1)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ParallelForRanges)->Arg(1)->Arg(64)->Arg(4096)->Arg(1 << 20);

} // namespace
