// The rigid tracker's job-driven track over a 120-frame 1920 x 1080 synthetic clip of a turning
// textured box, from its first frame's known pose to the clip's end: from the frames, from the clip's
// analysis file (built beforehand, not timed) and as the synchronous call, beside the pipeline a user
// would write with OpenCV alone (good features topped up every frame, pyramidal flow, PnP with
// RANSAC). Prints time per frame and the drift (mean corner error against the known poses, over all
// frames and at the last) of each, and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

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
    return clip::pointsError(clip1080().scene, frame, model, clip::unitBoxCorners()).mean;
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

struct Figures {
    double msPerFrame = 0.0;
    Drift drift;
};

std::map<std::string, Figures>& figures()
{
    static std::map<std::string, Figures> all;
    return all;
}

void report(benchmark::State& state, std::string const& name, double seconds, Drift const& drift)
{
    const double msPerFrame = 1000.0 * seconds / double(kFrames - 1);
    auto const known = figures().find(name);
    if (known == figures().end() || known->second.msPerFrame > msPerFrame) {
        figures()[name] = {msPerFrame, drift};
    }
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["drift_px"] = drift.mean;
    state.counters["drift_last_px"] = drift.last;
    std::printf("%-22s %8.1f ms/frame  drift %.3f px mean, %.3f px at the last frame (%d frames of %d x %d, %u CPUs)\n",
                name.c_str(), msPerFrame, drift.mean, drift.last, kFrames - 1, kWidth, kHeight,
                std::thread::hardware_concurrency());
}

// One track of the whole clip from frame 0 by the rigid tracker: as a job or as the synchronous call.
void trackWithSolidWatch(benchmark::State& state, std::string const& name, bool asJob,
                         std::optional<boost::filesystem::path> const& analysis)
{
    clip1080();
    Inputs inputs;
    double seconds = 0.0;
    std::map<int, glm::mat4> models;
    for (auto _ : state) {
        wn::detail::SolidWatchImpl tracker(inputs, inputs, inputs, inputs, nullptr, nullptr, nullptr);
        tracker.setKeyframe(0, clip1080().scene.model(0));
        const auto start = std::chrono::steady_clock::now();
        if (asJob) {
            const auto job = tracker.trackAsync(0, true, analysis);
            while (job->state() == wn::ComputationState::RUNNING) {
                job->resume();
            }
        } else {
            tracker.track(0, true, analysis, wn::NoProgressTrackerCallback());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int frame = 1; frame < kFrames; ++frame) {
            models[frame] = tracker.modelMat(frame);
        }
    }
    report(state, name, seconds, driftOf(models));
}

void BM_JobTrackFromFrames(benchmark::State& state)
{
    trackWithSolidWatch(state, "job, frames", true, std::nullopt);
}

void BM_SyncTrackFromFrames(benchmark::State& state)
{
    trackWithSolidWatch(state, "synchronous, frames", false, std::nullopt);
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
    trackWithSolidWatch(state, "job, analysis file", true, boost::filesystem::path(path.string()));
    std::filesystem::remove(path);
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
    double seconds = 0.0;
    std::map<int, glm::mat4> models;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        models = benchsupport::trackWithOpenCv(clip.frames, clip.scene.model(0), clip.scene.camera().projection[0][0],
                                               boxPointAt);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, "OpenCV pipeline", seconds, driftOf(models));

    auto const& all = figures();
    if (all.count("job, frames") && all.count("synchronous, frames")) {
        Figures const& job = all.at("job, frames");
        Figures const& cv = all.at("OpenCV pipeline");
        std::printf("job / OpenCV: %.2f x the time per frame, %.3f x the drift (mean), %.3f x at the last frame\n",
                    job.msPerFrame / cv.msPerFrame, job.drift.mean / cv.drift.mean, job.drift.last / cv.drift.last);
        std::printf("job / synchronous call: %.4f x the time per frame\n",
                    job.msPerFrame / all.at("synchronous, frames").msPerFrame);
    }
}

// The synchronous call first, then the job, then both again: the faster of two runs each, so that a
// warm-up or a busy moment of the machine does not count against either.
BENCHMARK(BM_SyncTrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobTrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncTrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobTrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobTrackFromAnalysisFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPipeline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
