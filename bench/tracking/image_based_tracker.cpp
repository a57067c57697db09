// Following corners through a 30-frame 1920 x 1080 synthetic clip: the image-based corner tracker
// (frame preprocessing, flow to the next frame, detection around the followed corners) beside the
// pipeline a user would write with OpenCV alone (gray conversion, good features topped up every frame,
// pyramidal flow). Prints time per frame (wall clock, and the CPU time of all the process's threads,
// the steadier figure on a shared machine), the error against the known motion and the share of
// corners kept by each, and the CPU count.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "OpenCvCorners.h"
#include "clip/Scene.h"
#include "corners/Features.h"
#include "tracking/corner_trackers/ImageBasedTracker.h"

namespace {

const bench_support::Note note(
    "One fixed pass of about 20 s (the 30-frame clip followed once by each, no repetitions).\n"
    "Figures: milliseconds per frame (wall clock, and CPU time of all threads); the error of a followed\n"
    "corner is the distance in pixels between where it was followed to and where the renderer's known\n"
    "motion takes that point (object or background), as median and 95th percentile, apart for corners at\n"
    "least 16 px from the object's outline and those nearer; \"kept\": the share of corners followed on.\n"
    "Ratios are ours / OpenCV (goodFeaturesToTrack topped up every frame, pyramidal Lucas-Kanade flow).");

using tracking::frame_t;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 30;
// Same budget as the OpenCV side, which tops up to it every frame.
constexpr int kWantedCorners = 1333;
constexpr unsigned long kPixels = static_cast<unsigned long>(kWidth) * kHeight;

// The clip rendered once, with the distance of every pixel to the plane's outline per frame.
struct Clip {
    // Kept so score can ask where the known motion takes a start point.
    clip::Scene scene;
    std::vector<cv::Mat_<cv::Vec3f>> frames;
    // One distance image per frame, indexed by the frame a corner starts from.
    std::vector<cv::Mat_<float>> outline;
};

Clip const& clip1080()
{
    static const Clip rendered = [] {
        clip::Scene scene = clip::movingPlaneClip(kWidth, kHeight, kFrames, 31u);
        scene.setNoise(0.01f, 32u);
        // scene is an lvalue here, so Clip holds its own copy of the scene.
        Clip c{scene, {}, {}};
        for (int f = 0; f < kFrames; ++f) {
            c.frames.push_back(scene.render(f));
            c.outline.push_back(scene.outlineDistance(f));
        }
        return c;
    }();
    return rendered;
}

class ClipFrames : public tracking::ImageProviderI {
public:
    // Holds a reference: the clip must outlive the provider, which the static clip1080 does.
    explicit ClipFrames(Clip const& clip) : clip(clip) {}
    wn::math::ImageInputMode imageInputMode() const override { return wn::math::ImageInputMode::LINEAR_RGB; }
    bool loadRGBImageAt(frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
    {
        out = clip.frames.at(std::size_t(frame));
        return true;
    }
    frame_t firstFrame() const override { return 0; }
    frame_t lastFrame() const override { return kFrames - 1; }

private:
    Clip const& clip;
};

// Errors of followed corners against where their start points truly went, apart for corners whose
// flow window reaches over the plane's outline (they see two motions).
struct Outcome {
    // Wall seconds of the run less the time spent scoring; cpuSeconds subtracts the same span.
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    std::vector<float> clear;
    std::vector<float> nearOutline;
    // Corners held going into each step; followed counts those returned, and their ratio is the
    // kept share.
    std::size_t offered = 0;
    std::size_t followed = 0;

    void score(Clip const& clip, frame_t frame, glm::vec2 from, glm::vec2 to)
    {
        // No truth means the corner is not scored, though it still counts as followed.
        const std::optional<glm::vec2> truth = clip.scene.follow(from, frame - 1, frame);
        if (!truth)
            return;
        const cv::Mat_<float>& outline = clip.outline[std::size_t(frame - 1)];
        // The outline distance is read at the start point in the start frame, rounded and clamped
        // into the image: (1919.6, 540.2) reads row 540, column 1919.
        const int r = std::clamp(int(std::lround(from.y)), 0, kHeight - 1);
        const int c = std::clamp(int(std::lround(from.x)), 0, kWidth - 1);
        (outline(r, c) >= 16.0f ? clear : nearOutline).push_back(glm::length(to - *truth));
    }
};

// CPU time of every thread of the process so far.
double processCpuSeconds()
{
    // std::clock gives the processor time used by the process, made into seconds by
    // CLOCKS_PER_SEC.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

float percentile(std::vector<float> values, double share)
{
    // Taken by value, so sorting leaves the caller's vector in its order; an empty list gives 0.
    if (values.empty())
        return 0.0f;
    std::sort(values.begin(), values.end());
    // Index floor(n × share), capped at n - 1: for 10 values the median is the sixth sorted value
    // (index 5) and the 95th percentile index 9.
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

int sharedMinDistance()
{
    // The library's own minimum distance for this size and budget, handed to the OpenCV side so
    // both space corners alike.
    corners::Features features(kPixels);
    features.specifyParameters(kWidth, kHeight, kWantedCorners);
    return features.minDistance();
}

Outcome runImageBasedTracker(Clip const& clip)
{
    using namespace tracking::corners;
    Outcome outcome;
    ClipFrames provider(clip);
    const Roi whole{0, 0, kWidth, kHeight};
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    // Construction is timed, as in the OpenCV run where nothing is prepared beforehand.
    ImageBasedTracker tracker(provider, {0, kFrames - 1}, cv::Size(kWidth, kHeight), false);
    Corners held = tracker.detect(0, std::nullopt, whole, std::nullopt);
    std::chrono::duration<double> scoring{0};
    for (frame_t frame = 1; frame < kFrames; ++frame) {
        CornersAndProperties moved = tracker.track(frame - 1, frame, held, std::nullopt);
        const auto scoreStart = std::chrono::steady_clock::now();
        // Start points looked up by id, since track may drop corners and need not keep held's
        // order; at() throws if it returns an id held did not have.
        std::map<int, glm::vec2> from;
        for (std::size_t i = 0; i < held.size(); ++i)
            from[held.ids[i]] = held.points[i];
        for (std::size_t i = 0; i < moved.size(); ++i)
            outcome.score(clip, frame, from.at(moved.ids[i]), moved.points[i]);
        outcome.offered += held.size();
        outcome.followed += moved.size();
        scoring += std::chrono::steady_clock::now() - scoreStart;

        // Must run before moved's ids and points are moved into held.
        const CornersAndProperties fresh = tracker.detect(frame, moved, whole, std::nullopt);
        held = Corners{std::move(moved.ids), std::move(moved.points)};
        held.ids.insert(held.ids.end(), fresh.ids.begin(), fresh.ids.end());
        held.points.insert(held.points.end(), fresh.points.begin(), fresh.points.end());
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - scoring.count();
    // The scoring span is wall time, subtracted from CPU time too.
    outcome.cpuSeconds = processCpuSeconds() - cpuStart - scoring.count();
    return outcome;
}

Outcome runOpenCv(Clip const& clip, int minDistance)
{
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    std::chrono::duration<double> scoring{0};
    auto grayOf = [&](frame_t frame) { return benchtracking::grayOf(clip.frames[std::size_t(frame)]); };
    cv::Mat previous = grayOf(0);
    std::vector<cv::Point2f> held;
    // First frame: a full detection with no mask; later frames only top up.
    cv::goodFeaturesToTrack(previous, held, kWantedCorners, 0.01, minDistance);
    for (frame_t frame = 1; frame < kFrames; ++frame) {
        const cv::Mat current = grayOf(frame);
        const auto [next, status] = benchtracking::followCorners(previous, current, held);
        std::vector<cv::Point2f> kept;
        // Started after kept exists, but pushing into kept falls inside this span, so that work is
        // left out of both figures.
        const auto scoreStart = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < held.size(); ++i)
            if (status[i]) {
                kept.push_back(next[i]);
                // Scored from the start point in frame - 1 to where flow put it.
                outcome.score(clip, frame, {held[i].x, held[i].y}, {next[i].x, next[i].y});
            }
        outcome.offered += held.size();
        outcome.followed += kept.size();
        scoring += std::chrono::steady_clock::now() - scoreStart;

        benchtracking::topUpCorners(current, kept, kWantedCorners, minDistance);
        held = std::move(kept);
        previous = current;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - scoring.count();
    outcome.cpuSeconds = processCpuSeconds() - cpuStart - scoring.count();
    return outcome;
}

// Per-frame figures divide by the 29 steps; max(offered, 1) keeps the kept share finite when
// nothing was offered.
void report(char const* name, Outcome const& o)
{
    std::printf(
        "%-22s %8.1f ms/frame (CPU %.1f ms/frame)  away from the outline: median %.4f px, 95th %.4f px (%zu)  near it: "
        "median %.3f px, 95th %.3f px (%zu)  kept %.1f %%\n",
        name, 1000.0 * o.seconds / (kFrames - 1), 1000.0 * o.cpuSeconds / (kFrames - 1), percentile(o.clear, 0.5),
        percentile(o.clear, 0.95), o.clear.size(), percentile(o.nearOutline, 0.5), percentile(o.nearOutline, 0.95),
        o.nearOutline.size(), 100.0 * double(o.followed) / double(std::max<std::size_t>(o.offered, 1)));
}

void BM_FollowCornersThroughAClip(benchmark::State& state)
{
    Clip const& clip = clip1080();
    // Computed once, outside both timed runs.
    const int minDistance = sharedMinDistance();
    Outcome ours, openCv;
    for (auto _ : state) {
        // Each run times itself, so the loop's own timing is not used for the figures.
        ours = runImageBasedTracker(clip);
        openCv = runOpenCv(clip, minDistance);
    }
    const double oursMs = 1000.0 * ours.seconds / (kFrames - 1);
    const double openCvMs = 1000.0 * openCv.seconds / (kFrames - 1);
    state.counters["ours_ms_per_frame"] = oursMs;
    state.counters["opencv_ms_per_frame"] = openCvMs;
    state.counters["time_ratio"] = oursMs / openCvMs;
    // CPU time compares better on a shared machine, where wall clock varies with load.
    state.counters["cpu_time_ratio"] = ours.cpuSeconds / openCv.cpuSeconds;
    state.counters["ours_median_px"] = percentile(ours.clear, 0.5);
    state.counters["ours_p95_px"] = percentile(ours.clear, 0.95);
    state.counters["opencv_median_px"] = percentile(openCv.clear, 0.5);
    state.counters["opencv_p95_px"] = percentile(openCv.clear, 0.95);
    state.counters["cpus"] = std::thread::hardware_concurrency();
    std::printf("\n%d frames of %d x %d, minimum distance %d, %u CPUs\n", kFrames, kWidth, kHeight, minDistance,
                std::thread::hardware_concurrency());
    report("image-based tracker", ours);
    report("OpenCV alone", openCv);
    std::printf("time ratio (ours / OpenCV): %.2f wall clock, %.2f CPU\n\n", oursMs / openCvMs,
                ours.cpuSeconds / openCv.cpuSeconds);
}

BENCHMARK(BM_FollowCornersThroughAClip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
