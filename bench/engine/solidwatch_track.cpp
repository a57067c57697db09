// The rigid tracker's job-driven track over a 120-frame 1920 x 1080 synthetic clip of a turning
// textured box, from its first frame's known pose to the clip's end: from the frames, from the clip's
// analysis file (built beforehand, not timed) and as the synchronous call, beside the pipeline a user
// would write with OpenCV alone (good features topped up every frame, pyramidal flow, PnP with
// RANSAC). Prints wall and CPU time per frame and the drift (mean corner error against the known
// poses, over all frames and at the last) of each, and the ratios. The job and the synchronous call
// differ by one fiber switch a frame, far less than a busy machine's noise: they run interleaved,
// several times each, and their medians are compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "../support/OpenCvPipeline.h"
#include "clip/Scene.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"
#include "wn/precalc/Calculation.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 120;

struct Clip {
    clip::Scene scene;
    std::vector<cv::Mat_<cv::Vec3f>> frames;
};

Clip const& clip1080()
{
    static const Clip rendered = [] {
        clip::Scene scene = clip::turningBoxClip(kWidth, kHeight, kFrames, 61u, 1.2f);
        std::vector<cv::Mat_<cv::Vec3f>> frames = clip::renderAll(scene);
        return Clip{std::move(scene), std::move(frames)};
    }();
    return rendered;
}

// The tracker's inputs over the clip.
struct Inputs : wn::GeoInputI, wn::TrackerCameraInputI, wn::ImageInputI, wn::Mask2DInputI {
    std::optional<wn::utils::Hash> geoHash() const override { return wn::utils::Hash(std::uint64_t(1)); }
    wn::geo::Geo geo() const override { return wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f); }
    glm::mat4 projection(int) const override { return clip1080().scene.camera().projection; }
    glm::mat4 view(int) const override { return clip1080().scene.camera().view; }
    std::pair<std::uint64_t, std::uint64_t> imageSize() const override { return {kWidth, kHeight}; }
    std::optional<wn::utils::Hash> imageHash(int frame) const override { return wn::utils::Hash(std::uint64_t(frame)); }
    int firstFrame() const override { return 0; }
    int lastFrame() const override { return kFrames - 1; }
    std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const override
    {
        return clip1080().frames.at(std::size_t(frame));
    }
    std::optional<wn::LoadedMask> load2DMaskAt(int) const override { return std::nullopt; }
};

struct Drift {
    double mean = 0.0; // over every tracked frame
    double last = 0.0; // at the last frame
};

double cornerError(int frame, glm::mat4 const& model)
{
    return clip::boxCornerError(clip1080().scene, frame, model).mean;
}

Drift driftOf(std::map<int, glm::mat4> const& models)
{
    Drift drift;
    for (auto const& [frame, model] : models) {
        drift.mean += cornerError(frame, model) / double(models.size());
    }
    drift.last = cornerError(kFrames - 1, models.at(kFrames - 1));
    return drift;
}

// Runs of each path from the frames; the job's and the call's alternate, the first of a round taking
// turns, so that a warm-up or a busy stretch of the machine weighs on both alike.
constexpr int kRounds = 5;
// Runs from the analysis file.
constexpr int kAnalysisRuns = 3;

// One run of a path: wall and CPU (every thread of the process) time per tracked frame, and drift.
struct Run {
    double msPerFrame = 0.0;
    double cpuMsPerFrame = 0.0;
    Drift drift;
};

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval const& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The median of each figure over the runs.
Run medianOf(std::vector<Run> const& runs)
{
    auto of = [&runs](auto figure) {
        std::vector<double> values;
        for (Run const& run : runs) {
            values.push_back(figure(run));
        }
        return median(values);
    };
    return {of([](Run const& r) { return r.msPerFrame; }),
            of([](Run const& r) { return r.cpuMsPerFrame; }),
            {of([](Run const& r) { return r.drift.mean; }), of([](Run const& r) { return r.drift.last; })}};
}

std::map<std::string, Run>& figures()
{
    static std::map<std::string, Run> all;
    return all;
}

void report(benchmark::State& state, std::string const& name, std::vector<Run> const& runs)
{
    const Run run = medianOf(runs);
    figures()[name] = run;
    state.counters["ms_per_frame"] = run.msPerFrame;
    state.counters["cpu_ms_per_frame"] = run.cpuMsPerFrame;
    state.counters["drift_px"] = run.drift.mean;
    state.counters["drift_last_px"] = run.drift.last;
    std::printf("%-22s %8.1f ms/frame (CPU %6.1f ms)  drift %.3f px mean, %.3f px at the last frame (median of %zu "
                "run%s; %d frames of %d x %d, %u CPUs)\n",
                name.c_str(), run.msPerFrame, run.cpuMsPerFrame, run.drift.mean, run.drift.last, runs.size(),
                runs.size() == 1 ? "" : "s", kFrames - 1, kWidth, kHeight, std::thread::hardware_concurrency());
}

// Times `work` over the clip's tracked frames: wall and CPU per frame, without drift.
template <class Work>
Run timed(Work&& work)
{
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    return {1000.0 * seconds / double(kFrames - 1), 1000.0 * cpuSeconds / double(kFrames - 1), {}};
}

// One track of the whole clip from frame 0 by the rigid tracker: as a job or as the synchronous call.
// Only the track is timed, not the tracker's making nor the reading of the results.
Run trackWithSolidWatch(bool asJob, std::optional<boost::filesystem::path> const& analysis)
{
    Inputs inputs;
    wn::detail::SolidWatchImpl tracker(inputs, inputs, inputs, inputs, nullptr, nullptr, nullptr);
    tracker.setKeyframe(0, clip1080().scene.model(0));
    Run run = timed([&] {
        if (asJob) {
            const auto job = tracker.trackAsync(0, true, analysis);
            while (job->state() == wn::ComputationState::RUNNING) {
                job->resume();
            }
        } else {
            tracker.track(0, true, analysis, wn::NoProgressTrackerCallback());
        }
    });
    std::map<int, glm::mat4> models;
    for (int frame = 1; frame < kFrames; ++frame) {
        models[frame] = tracker.modelMat(frame);
    }
    run.drift = driftOf(models);
    return run;
}

void BM_SyncAndJobTrackFromFrames(benchmark::State& state)
{
    clip1080();
    std::vector<Run> job;
    std::vector<Run> sync;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const bool jobFirst = round % 2 == 1;
            if (jobFirst) {
                job.push_back(trackWithSolidWatch(true, std::nullopt));
            }
            sync.push_back(trackWithSolidWatch(false, std::nullopt));
            if (!jobFirst) {
                job.push_back(trackWithSolidWatch(true, std::nullopt));
            }
        }
    }
    report(state, "synchronous, frames", sync);
    report(state, "job, frames", job);
    state.counters["job_over_sync"] =
        figures().at("job, frames").msPerFrame / figures().at("synchronous, frames").msPerFrame;
}

void BM_JobTrackFromAnalysisFile(benchmark::State& state)
{
    struct Frames : wn::precalc::RgbCalculationClient {
        bool onProgress(double, std::string const&) override { return true; }
        std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override
        {
            return clip1080().frames.at(std::size_t(frame));
        }
    } frames;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()) + ".analysis");
    wn::precalc::calculateRgbInput(path.string(), kWidth, kHeight, 0, kFrames - 1, frames, false);
    std::vector<Run> runs;
    for (auto _ : state) {
        for (int run = 0; run < kAnalysisRuns; ++run) {
            runs.push_back(trackWithSolidWatch(true, boost::filesystem::path(path.string())));
        }
    }
    std::filesystem::remove(path);
    report(state, "job, analysis file", runs);
}

// Where the camera ray through a pixel enters the unit box posed by `model`; none when it misses.
std::optional<cv::Point3f> boxPointAt(cv::Point2f const& pixel, glm::mat4 const& model)
{
    clip::Camera const& camera = clip1080().scene.camera();
    const float focal = camera.projection[0][0];
    const glm::vec3 direction((pixel.x - 0.5f * kWidth) / focal, (pixel.y - 0.5f * kHeight) / focal, -1.0f);
    const glm::mat4 toObject = glm::inverse(model);
    const glm::vec3 origin(toObject * glm::vec4(0, 0, 0, 1));
    const glm::vec3 ray(toObject * glm::vec4(direction, 0));
    float near = -1e30f, far = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(ray[axis]) < 1e-12f) {
            if (std::abs(origin[axis]) > 0.5f) {
                return std::nullopt;
            }
            continue;
        }
        float t0 = (-0.5f - origin[axis]) / ray[axis], t1 = (0.5f - origin[axis]) / ray[axis];
        near = std::max(near, std::min(t0, t1));
        far = std::min(far, std::max(t0, t1));
    }
    if (near > far || near <= 0.0f) {
        return std::nullopt;
    }
    const glm::vec3 p = origin + near * ray;
    return cv::Point3f(p.x, p.y, p.z);
}

void BM_OpenCvPipeline(benchmark::State& state)
{
    Clip const& clip = clip1080();
    std::vector<Run> runs;
    for (auto _ : state) {
        std::map<int, glm::mat4> models;
        Run run = timed([&] {
            models = benchsupport::trackWithOpenCv(clip.frames, clip.scene.model(0),
                                                   clip.scene.camera().projection[0][0], boxPointAt);
        });
        run.drift = driftOf(models);
        runs.push_back(run);
    }
    report(state, "OpenCV pipeline", runs);

    auto const& all = figures();
    if (all.count("job, frames") && all.count("synchronous, frames")) {
        Run const& job = all.at("job, frames");
        Run const& cv = all.at("OpenCV pipeline");
        std::printf("job / OpenCV: %.2f x the time per frame (CPU %.2f x), %.3f x the drift (mean), %.3f x at the last "
                    "frame\n",
                    job.msPerFrame / cv.msPerFrame, job.cpuMsPerFrame / cv.cpuMsPerFrame,
                    job.drift.mean / cv.drift.mean, job.drift.last / cv.drift.last);
        Run const& sync = all.at("synchronous, frames");
        std::printf("job / synchronous call: %.4f x the time per frame (CPU %.4f x), medians of %d interleaved runs\n",
                    job.msPerFrame / sync.msPerFrame, job.cpuMsPerFrame / sync.cpuMsPerFrame, kRounds);
    }
    if (all.count("job, analysis file")) {
        std::printf("job from the analysis file: %.2f ms per frame (CPU %.2f ms)\n",
                    all.at("job, analysis file").msPerFrame, all.at("job, analysis file").cpuMsPerFrame);
    }
}

BENCHMARK(BM_SyncAndJobTrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobTrackFromAnalysisFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPipeline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
