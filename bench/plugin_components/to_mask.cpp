// The 2-D mask conversion of a 1920 x 1080 frame on two host processors, beside OpenCV doing the same
// work (one channel out, rows flipped, floats scaled to bytes). Target: under 10 ms for 8 bits.
#include "../support/Note.h"

#include "components/inputs/ToMask.h"

#include "hostsim/Host.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <chrono>

namespace {

// The note states that these figures are speed only: the same conversion is timed on both sides,
// with no check of the output.
const bench_support::Note note(
    "Speed only, no error: milliseconds per frame of the same conversion; \"ratio_to_opencv\" is our\n"
    "time / OpenCV's.");

using components::MasksManager;

// A 1920 x 1080 frame: 2 073 600 pixels for each conversion.
constexpr A_long width = 1920;
constexpr A_long height = 1080;

// Milliseconds per run of `work`, over `runs` runs.
template <class F>
double millisecondsPer(int runs, F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        work();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

void convert(benchmark::State& state, AEGP_WorldType depth, MasksManager::Channel channel)
{
    hostsim::Host host;
    host.log().keepCalls(false);
    host.processors = 2;
    hostsim::World world(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            // The first two float arguments vary with position, so the converted plane is not
            // uniform. For example, pixel (300, 10) gets 54/255 and 44/255.
            world.setPixel(x, y, static_cast<float>((x + y) % 256) / 255.0f, static_cast<float>(x % 256) / 255.0f, 0.5f,
                           0.25f);
        }
    }
    PF_InData in = host.makeInData(nullptr, nullptr, std::nullopt);
    // Each call gets its own lifetime and ends it, so releasing the mask falls inside the timed
    // call.
    const auto once = [&] {
        utils::LifetimeDefinition caller;
        benchmark::DoNotOptimize(
            components::inputs::toMask(ae::InData(&in), world.layerDef(), channel, caller.lifetime()));
        caller.terminate();
    };
    double ours = 0;
    for (auto _ : state) {
        // One conversion per benchmark iteration. The sum is divided by the iteration count below
        // to give a mean.
        ours += millisecondsPer(1, once);
    }
    ours /= static_cast<double>(state.iterations());

    const bool deep = depth == AEGP_WorldType_32;
    // Wraps the host world's buffer without copying. Its row bytes are used as the step, so padded
    // rows are read correctly.
    const cv::Mat frame(height, width, deep ? CV_32FC4 : CV_8UC4, world.data(),
                        static_cast<std::size_t>(world.rowBytes()));
    // Index 0 is used for alpha and 1 otherwise, taking the four channels in the ARGB order the
    // name gives.
    const int argbIndex = channel == MasksManager::Channel::ALPHA ? 0 : 1;
    cv::Mat plane, bytes, flipped;
    // A fixed 20 runs, whatever the benchmark's iteration count is.
    const double opencv = millisecondsPer(20, [&] {
        cv::extractChannel(frame, plane, argbIndex);
        if (deep) {
            // Float values are scaled by 255 and saturated into bytes before the row flip.
            plane.convertTo(bytes, CV_8U, 255.0);
            cv::flip(bytes, flipped, 0);
        } else {
            // An 8-bit plane is already bytes, so only the rows are flipped.
            cv::flip(plane, flipped, 0);
        }
        benchmark::DoNotOptimize(flipped.data);
    });
    state.counters["ms"] = ours;
    state.counters["opencv_ms"] = opencv;
    // Above 1 means slower than OpenCV. For example, 6 ms against 3 ms gives 2.
    state.counters["ratio_to_opencv"] = ours / opencv;
}

void EightBitAlpha(benchmark::State& state)
{
    convert(state, AEGP_WorldType_8, MasksManager::Channel::ALPHA);
}
BENCHMARK(EightBitAlpha)->Unit(benchmark::kMillisecond);

void FloatRed(benchmark::State& state)
{
    convert(state, AEGP_WorldType_32, MasksManager::Channel::RED);
}
BENCHMARK(FloatRed)->Unit(benchmark::kMillisecond);

} // namespace
