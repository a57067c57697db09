// The analysis file of a 30-frame 1920 x 1080 synthetic clip: building it (both passes) beside the
// OpenCV pipeline a user would write for the same two passes (gray conversion, good features topped
// up every frame, pyramidal flow), and tracking from it (detection and following per frame, reading
// ahead included) beside the image-based corner tracker. Prints milliseconds per frame (wall, and the
// process's CPU time for tracking and reading), their ratios, the time of reading a frame's entries
// alone, the file size per frame and the CPU count.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "OpenCvCorners.h"
#include "clip/Scene.h"
#include "corners/Features.h"
#include "tracking/corner_trackers/ImageBasedTracker.h"
#include "tracking/corner_trackers/PrecalcBasedTracker.h"
#include "wn/precalc/Calculation.h"
#include "wn/precalc/Loader.h"

namespace {

const bench_support::Note note(
    "One fixed pass of about three minutes on a busy 8-core machine (the clip analysed and tracked once).\n"
    "Speed only, no error: milliseconds per frame of building the analysis file beside OpenCV doing the\n"
    "same two passes (goodFeaturesToTrack topped up every frame, pyramidal flow), and of tracking from the\n"
    "file beside the image-based tracker; ratios are ours / the other.");

using tracking::frame_t;
using namespace tracking::corners;

// The corner budget shared by both pipelines: topUpCorners aims at it every frame, and
// reference.specifyParameters derives its minimum distance from it, so both sides look for the
// same number of corners at the same spacing.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 30;
constexpr int kWantedCorners = 1333;
// The pixel count corners::Features is built with: 1920 x 1080 = 2,073,600.
constexpr unsigned long kPixels = static_cast<unsigned long>(kWidth) * kHeight;

using Clock = std::chrono::steady_clock;

// Wall time on the steady clock, which system clock changes cannot move backwards.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process (all its threads), in milliseconds.
double processCpuMilliseconds()
{
    // CLOCK_PROCESS_CPUTIME_ID sums the CPU time of every thread of the process, so work spread
    // over threads adds up here even when wall time does not.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds joined into milliseconds: tv_sec 2 and tv_nsec 500,000,000 give 2000
    // + 500 = 2500 ms.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::vector<cv::Mat_<cv::Vec3f>> const& frames1080()
{
    // Rendered once on the first call, since the local static is initialised only once; the fixed
    // seeds 31 and 32 make the clip the same on every run, and the builder, the image tracker and
    // the OpenCV pipeline all read these frames.
    static const std::vector<cv::Mat_<cv::Vec3f>> rendered = [] {
        clip::Scene scene = clip::movingPlaneClip(kWidth, kHeight, kFrames, 31u);
        scene.setNoise(0.01f, 32u);
        std::vector<cv::Mat_<cv::Vec3f>> frames;
        for (int f = 0; f < kFrames; ++f)
            frames.push_back(scene.render(f));
        return frames;
    }();
    return rendered;
}

class FramesClient : public wn::precalc::RgbCalculationClient {
public:
    bool onProgress(double, std::string const&) override { return true; }
    std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) override
    {
        // at() throws std::out_of_range for a frame outside 0..29 instead of reading past the
        // vector.
        return frames1080().at(std::size_t(frame));
    }
};

class FramesProvider : public tracking::ImageProviderI {
public:
    wn::math::ImageInputMode imageInputMode() const override { return wn::math::ImageInputMode::LINEAR_RGB; }
    bool loadRGBImageAt(frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
    {
        // Assigning a cv::Mat_ shares the rendered frame's pixel buffer rather than copying it.
        out = frames1080().at(std::size_t(frame));
        return true;
    }
    frame_t firstFrame() const override { return 0; }
    frame_t lastFrame() const override { return kFrames - 1; }
};

// The OpenCV pipeline over the frames in that order.
void openCvPass(std::vector<int> const& order, int minDistance)
{
    // Each frame is converted to 8-bit gray while the clock runs, so the conversion is part of the
    // OpenCV figure; the builder's own input handling is likewise inside its time.
    auto grayOf = [](int frame) { return benchtracking::grayOf(frames1080()[std::size_t(frame)]); };
    // order must not be empty; with an empty held list the first top-up is a full detection of
    // kWantedCorners.
    cv::Mat previous = grayOf(order.front());
    std::vector<cv::Point2f> held;
    benchtracking::topUpCorners(previous, held, kWantedCorners, minDistance);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const cv::Mat current = grayOf(order[i]);
        // Corners flowed from previous into current; a zero status entry marks a corner flow lost,
        // and only the others are kept.
        const auto [next, status] = benchtracking::followCorners(previous, current, held);
        std::vector<cv::Point2f> kept;
        for (std::size_t k = 0; k < held.size(); ++k)
            if (status[k])
                kept.push_back(next[k]);
        // New corners are masked away from those kept, so spacing holds across old and new.
        benchtracking::topUpCorners(current, kept, kWantedCorners, minDistance);
        held = std::move(kept);
        // current is a fresh Mat each round, so sharing its buffer with previous does not alias
        // the next frame.
        previous = current;
    }
}

// A run over the clip as the tracking executor makes it: follow the held corners into the next
// frame, then detect around them. Returns the corners followed.
std::size_t run(CornerTrackerI& tracker, std::optional<Roi> const& roi)
{
    std::size_t followed = 0;
    // Full detection at frame 0, with no corners held yet.
    Corners held = tracker.detect(0, std::nullopt, roi, std::nullopt);
    for (frame_t frame = 1; frame < kFrames; ++frame) {
        CornersAndProperties moved = tracker.track(frame - 1, frame, held, std::nullopt);
        // Counts only corners track returned, over the 29 steps from frame 0 to 29.
        followed += moved.size();
        // detect must run before moved's ids and points are moved out below, because it is given
        // the moved corners.
        const CornersAndProperties fresh = tracker.detect(frame, moved, roi, std::nullopt);
        held = Corners{std::move(moved.ids), std::move(moved.points)};
        held.ids.insert(held.ids.end(), fresh.ids.begin(), fresh.ids.end());
        held.points.insert(held.points.end(), fresh.points.begin(), fresh.points.end());
    }
    return followed;
}

void BM_AnalysisFileOfAClip(benchmark::State& state)
{
    // Renders the clip before any clock starts, so rendering is timed in none of the figures.
    frames1080();
    // A fixed name in the temporary directory: each run overwrites the file of the one before.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "corvane-bench-clip.analysis";
    // Used only for its minimum distance, so the OpenCV pipeline spaces corners as the library
    // would for this size and budget.
    corners::Features reference(kPixels);
    reference.specifyParameters(kWidth, kHeight, kWantedCorners);
    std::vector<int> forward(kFrames);
    for (int f = 0; f < kFrames; ++f)
        forward[std::size_t(f)] = f;
    // 29 down to 0: with forward 0..29 this gives the same two passes as the file's build.
    const std::vector<int> backward(forward.rbegin(), forward.rend());

    // Each holds the figure of the last loop pass; Iterations(1) makes that the only one.
    double buildMs = 0, openCvMs = 0, readMs = 0, fileMs = 0, imageMs = 0, readCpuMs = 0, fileCpuMs = 0;
    std::size_t fileFollowed = 0, imageFollowed = 0;
    for (auto _ : state) {
        FramesClient client;
        Clock::time_point start = Clock::now();
        wn::precalc::calculateRgbInput(boost::filesystem::path(path.string()), kWidth, kHeight, 0, kFrames - 1, client,
                                       false);
        buildMs = millisecondsSince(start);

        start = Clock::now();
        openCvPass(forward, reference.minDistance());
        openCvPass(backward, reference.minDistance());
        openCvMs = millisecondsSince(start);

        // Opened only after the build has finished writing the file.
        wn::precalc::Loader loader(boost::filesystem::path(path.string()));
        // Reading alone, both entries of every frame: the part of tracking that reading ahead overlaps.
        wn::math::FeatureInfoList forwardList, backwardList;
        start = Clock::now();
        double cpuStart = processCpuMilliseconds();
        for (int f = 0; f < kFrames; ++f) {
            // Both entries of each frame, forward (true) then backward (false), on this thread
            // alone, with no reading ahead.
            loader.load(f, true, forwardList);
            loader.load(f, false, backwardList);
        }
        readMs = millisecondsSince(start);
        readCpuMs = processCpuMilliseconds() - cpuStart;

        start = Clock::now();
        cpuStart = processCpuMilliseconds();
        {
            // The braces end the tracker's lifetime before the clocks are read, so its destruction
            // is timed too.
            PrecalcBasedTracker fromFile(loader, {0, kFrames - 1}, false, false);
            // No region of interest here, while the image-based tracker gets the whole frame.
            fileFollowed = run(fromFile, std::nullopt);
        }
        fileMs = millisecondsSince(start);
        fileCpuMs = processCpuMilliseconds() - cpuStart;

        FramesProvider provider;
        start = Clock::now();
        // Construction is inside the timed span, as it is for the file-based tracker.
        ImageBasedTracker fromImages(provider, {0, kFrames - 1}, cv::Size(kWidth, kHeight), false);
        imageFollowed = run(fromImages, Roi{0, 0, kWidth, kHeight});
        imageMs = millisecondsSince(start);
    }
    // Read before the file is removed just below.
    const double fileBytes = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);

    const double buildPerFrame = buildMs / kFrames;
    const double openCvPerFrame = openCvMs / kFrames;
    // Tracking figures divide by the 29 steps between frames, while build and read divide by all
    // 30 frames: 290 ms of tracking gives 10 ms per frame.
    const double filePerFrame = fileMs / (kFrames - 1);
    const double imagePerFrame = imageMs / (kFrames - 1);
    const double readPerFrame = readMs / kFrames;
    const double fileCpuPerFrame = fileCpuMs / (kFrames - 1);
    const double readCpuPerFrame = readCpuMs / kFrames;
    state.counters["build_ms_per_frame"] = buildPerFrame;
    state.counters["opencv_two_passes_ms_per_frame"] = openCvPerFrame;
    // Above 1 when building the file takes longer than OpenCV's two passes.
    state.counters["build_ratio"] = buildPerFrame / openCvPerFrame;
    state.counters["from_file_ms_per_frame"] = filePerFrame;
    state.counters["image_based_ms_per_frame"] = imagePerFrame;
    state.counters["reading_ms_per_frame"] = readPerFrame;
    state.counters["from_file_cpu_ms_per_frame"] = fileCpuPerFrame;
    state.counters["reading_cpu_ms_per_frame"] = readCpuPerFrame;
    state.counters["tracking_ratio"] = filePerFrame / imagePerFrame;
    // Bytes over 1024 over 30 frames.
    state.counters["file_kib_per_frame"] = fileBytes / 1024.0 / kFrames;
    // std::thread::hardware_concurrency may return 0 when the count cannot be found.
    state.counters["cpus"] = std::thread::hardware_concurrency();
    std::printf("\n%d frames of %d x %d, %u CPUs\n", kFrames, kWidth, kHeight, std::thread::hardware_concurrency());
    std::printf("building the file (both passes) %8.1f ms/frame   OpenCV alone, both passes %8.1f ms/frame   "
                "ratio %.2f\n",
                buildPerFrame, openCvPerFrame, buildPerFrame / openCvPerFrame);
    std::printf("tracking from the file          %8.2f ms/frame   image-based tracker        %8.1f ms/frame   "
                "ratio %.3f\n",
                filePerFrame, imagePerFrame, filePerFrame / imagePerFrame);
    std::printf("tracking from the file, CPU time of all threads %.2f ms/frame\n", fileCpuPerFrame);
    std::printf("of which reading both entries of a frame (overlapped by reading ahead) %.2f ms/frame, CPU %.2f ms\n",
                readPerFrame, readCpuPerFrame);
    std::printf("corners followed per frame: from the file %.0f, image-based %.0f\n",
                double(fileFollowed) / (kFrames - 1), double(imageFollowed) / (kFrames - 1));
    std::printf("file size %.0f KiB per frame (%.1f MiB in all)\n\n", fileBytes / 1024.0 / kFrames,
                fileBytes / 1024.0 / 1024.0);
}

// A single iteration, timed by wall clock, keeps the pass to one run of the clip.
BENCHMARK(BM_AnalysisFileOfAClip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
