// Cost of turning a 1920x1080 float RGB frame (of any values, or of 8-bit footage) into the
// detection image, per stage and whole, with one caller and with one caller per core (as the
// analysis builder runs frames on the pool), counting the CPU time of every thread; and
// our tiled equalisation beside OpenCV's CLAHE on the same image as a reference figure.
#include "../support/Note.h"

#include "threading/ThreadPool.h"
#include "wn/math/ImagePreprocessing.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const bench_support::Note note(
    "Speed only, no error: time per 1920 x 1080 frame (CPU time of all threads); our tiled equalisation\n"
    "is timed beside OpenCV's CLAHE on the same image as a reference, not an equal.");

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

// A frame with structure at several scales, so that the equalisation has real histograms to build.
cv::Mat_<cv::Vec3f> const& testFrame()
{
    static const cv::Mat_<cv::Vec3f> frame = [] {
        cv::Mat_<cv::Vec3f> noise(HEIGHT, WIDTH);
        cv::RNG rng(5489);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
        cv::Mat_<cv::Vec3f> smooth;
        cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 6.0);
        cv::Mat_<cv::Vec3f> frame = 0.7 * smooth + 0.3 * noise;
        cv::normalize(frame, frame, 0.0, 1.0, cv::NORM_MINMAX);
        return frame;
    }();
    return frame;
}

// The same frame as 8-bit footage gives it: 256 levels per channel.
cv::Mat_<cv::Vec3f> const& eightBitFrame()
{
    static const cv::Mat_<cv::Vec3f> frame = [] {
        cv::Mat levels;
        testFrame().convertTo(levels, CV_8UC3, 255.0);
        cv::Mat_<cv::Vec3f> frame;
        levels.convertTo(frame, CV_32FC3, 1.0 / 255.0);
        return frame;
    }();
    return frame;
}

cv::Mat_<float> const& grayFrame()
{
    static const cv::Mat_<float> gray = [] {
        cv::Mat_<float> g;
        wn::math::rgbToGrayLinear(testFrame(), g);
        return g;
    }();
    return gray;
}

// Frames per second over all callers, and its inverse: the time per frame as the whole machine
// delivers them.
void setFrameCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["time_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PreprocessFrame(benchmark::State& state)
{
    const auto mode = static_cast<wn::math::ImageInputMode>(state.range(0));
    // Made before the timing starts.
    cv::Mat_<cv::Vec3f> const& frame = state.range(1) == 8 ? eightBitFrame() : testFrame();
    threading::defaultThreadPool();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wn::math::preprocessInputImageForPrecalc(frame, mode));
    }
    setFrameCounters(state);
}
BENCHMARK(BM_PreprocessFrame)
    ->ArgNames({"mode", "bits"})
    ->Args({int(wn::math::ImageInputMode::LINEAR_RGB), 32})
    ->Args({int(wn::math::ImageInputMode::SRGB), 32})
    ->Args({int(wn::math::ImageInputMode::SRGB), 8})
    ->Threads(1)
    ->Threads(int(threading::CONCURRENCY_LEVEL))
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StageSRgbToLinear(benchmark::State& state)
{
    cv::Mat_<cv::Vec3f> out;
    cv::Mat_<cv::Vec3f> const& frame = testFrame();
    threading::defaultThreadPool();
    for (auto _ : state) {
        wn::math::sRgbToLinear(frame, out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StageSRgbToLinear)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StageRgbToGray(benchmark::State& state)
{
    cv::Mat_<float> out;
    cv::Mat_<cv::Vec3f> const& frame = testFrame();
    for (auto _ : state) {
        wn::math::rgbToGrayLinear(frame, out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StageRgbToGray)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StageDog(benchmark::State& state)
{
    cv::Mat_<float> const& gray = grayFrame();
    cv::Mat_<float> out;
    for (auto _ : state) {
        wn::math::enhanceContrastWithDog(gray, out, 10.0f, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StageDog)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StageTruncate(benchmark::State& state)
{
    cv::Mat_<float> const& gray = grayFrame();
    cv::Mat_<float> out;
    for (auto _ : state) {
        wn::math::truncate(gray, out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StageTruncate)->Unit(benchmark::kMillisecond);

void BM_EqualizeHistWithClahe(benchmark::State& state)
{
    cv::Mat_<float> const& gray = grayFrame();
    threading::defaultThreadPool();
    cv::Mat_<float> out;
    for (auto _ : state) {
        wn::math::equalizeHistWithClahe(gray, out, 3.0, 90, 90, 3333);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EqualizeHistWithClahe)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// OpenCV's CLAHE with the same clip limit and tile grid (21 x 12 tiles on 1920 x 1080), on the same
// image quantised to 8 bits (256 bins) and to 16 bits (65536 bins).
void BM_OpenCvClahe(benchmark::State& state)
{
    const int depth = int(state.range(0));
    cv::Mat quantised;
    grayFrame().convertTo(quantised, depth, depth == CV_8U ? 255.0 : 65535.0);
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(3.0, cv::Size(WIDTH / 90, HEIGHT / 90));
    cv::Mat out;
    for (auto _ : state) {
        clahe->apply(quantised, out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvClahe)->ArgName("depth")->Arg(CV_8U)->Arg(CV_16U)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
