// The rigid tracker's accuracy and speed on 120-frame synthetic clips of a turning textured box, from
// the first frame's known pose to the clip's end, beside the pipelines a user would write with OpenCV
// alone. Clip variants: 1920 x 1080 and 640 x 480, before a still background and before one that
// moves on a path of its own, without noise and with noise of sigma 3/255. Per variant, each path's
// wall and CPU time per frame (every thread of the process), its mean and last-frame corner error
// and its mean rotation error against the known poses, and the ratios:
// - ours from the frames, and from the clip's analysis file (built beforehand, not timed), as jobs;
// - ours refined: keyframes at both ends, a forward track from the frames, then a refinement of it
//   (its time is the refinement's);
// - the careful OpenCV pipeline (the yardstick) and the quick one.
// A last benchmark compares the job with the synchronous call from the frames on the first variant:
// they differ by one fiber switch a frame, far less than a busy machine's noise, so they run
// interleaved, several times each, and their medians are compared.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <glm/matrix.hpp>
#include <opencv2/imgproc.hpp>

#include "../support/OpenCvPipeline.h"
#include "clip/Scene.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"
#include "wn/precalc/Calculation.h"

namespace {

const bench_support::Note note(
    "One fixed pass of about half an hour on a busy 8-core machine (each of eight clip variants\n"
    "tracked once by every path, no repetitions).\n"
    "Figures per path: milliseconds per frame (wall clock, and CPU time of all the process's threads);\n"
    "\"corners\": the distance in pixels between where the tracked pose and the renderer's true pose put the\n"
    "box's 8 corners, mean over the tracked frames and at the last frame; \"rotation\": the angle of the\n"
    "rotation between the tracked and the true pose, in degrees. Ratios are ours / the careful OpenCV\n"
    "pipeline (goodFeaturesToTrack, pyramidal Lucas-Kanade flow, solvePnPRansac), the yardstick.");

constexpr int kFrames = 120;
constexpr std::uint32_t kSeed = 61u;

struct Variant {
    char const* name;
    int width;
    int height;
    bool movingBackground;
    bool noisy;
};

constexpr Variant kVariants[] = {
    {"1920x1080_still", 1920, 1080, false, false},   {"1920x1080_still_noisy", 1920, 1080, false, true},
    {"1920x1080_moving", 1920, 1080, true, false},   {"1920x1080_moving_noisy", 1920, 1080, true, true},
    {"640x480_still", 640, 480, false, false},       {"640x480_still_noisy", 640, 480, false, true},
    {"640x480_moving", 640, 480, true, false},       {"640x480_moving_noisy", 640, 480, true, true},
};

struct Clip {
    clip::Scene scene;
    std::vector<cv::Mat_<cv::Vec3f>> frames;
};

clip::Scene sceneOf(Variant const& variant)
{
    clip::Scene scene = clip::turningBoxClip(variant.width, variant.height, kFrames, kSeed, 1.2f);
    if (variant.movingBackground) {
        clip::BackgroundMotion motion;
        motion.seed = kSeed + 3u;
        scene.setMovingBackground(motion);
    }
    scene.setNoise(variant.noisy ? 3.0f / 255.0f : 0.0f, kSeed + 2u);
    return scene;
}

// The clip of the variant being measured; a 1080p clip takes 3 GB, so one is held at a time.
Clip const& clipOf(Variant const& variant)
{
    static std::string held;
    static std::unique_ptr<Clip> rendered;
    if (held != variant.name) {
        rendered.reset();
        clip::Scene scene = sceneOf(variant);
        std::vector<cv::Mat_<cv::Vec3f>> frames = clip::renderAll(scene);
        rendered = std::make_unique<Clip>(Clip{std::move(scene), std::move(frames)});
        held = variant.name;
    }
    return *rendered;
}

// The tracker's inputs over a clip.
struct Inputs : wn::GeoInputI, wn::TrackerCameraInputI, wn::ImageInputI, wn::Mask2DInputI {
    explicit Inputs(Clip const& clip) : clip(clip) {}
    std::optional<wn::utils::Hash> geoHash() const override { return wn::utils::Hash(std::uint64_t(1)); }
    wn::geo::Geo geo() const override { return wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f); }
    glm::mat4 projection(int) const override { return clip.scene.camera().projection; }
    glm::mat4 view(int) const override { return clip.scene.camera().view; }
    std::pair<std::uint64_t, std::uint64_t> imageSize() const override
    {
        return {clip.scene.camera().width, clip.scene.camera().height};
    }
    std::optional<wn::utils::Hash> imageHash(int frame) const override { return wn::utils::Hash(std::uint64_t(frame)); }
    int firstFrame() const override { return 0; }
    int lastFrame() const override { return clip.scene.frameCount() - 1; }
    std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const override
    {
        return clip.frames.at(std::size_t(frame));
    }
    std::optional<wn::LoadedMask> load2DMaskAt(int) const override { return std::nullopt; }

    Clip const& clip;
};

// How far a track is from the truth.
struct Accuracy {
    double meanCorner = 0.0; // px, the box's corners over every tracked frame
    double lastCorner = 0.0; // px, at the last frame
    double meanRotation = 0.0; // degrees, over every tracked frame
};

// Every frame after the first.
Accuracy accuracyOf(clip::Scene const& scene, std::map<int, glm::mat4> const& models)
{
    Accuracy accuracy;
    const double frames = double(models.size());
    for (auto const& [frame, model] : models) {
        accuracy.meanCorner += clip::boxCornerError(scene, frame, model).mean / frames;
        accuracy.meanRotation += clip::rotationErrorDegrees(model, scene.model(frame)) / frames;
    }
    accuracy.lastCorner = clip::boxCornerError(scene, scene.frameCount() - 1, models.at(scene.frameCount() - 1)).mean;
    return accuracy;
}

// One run of a path: wall and CPU time per tracked frame, and accuracy.
struct Run {
    double msPerFrame = 0.0;
    double cpuMsPerFrame = 0.0;
    Accuracy accuracy;
};

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval const& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times `work` over the clip's tracked frames: wall and CPU per frame, without accuracy.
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

template <class Job>
void runToTheEnd(Job const& job)
{
    while (job->state() == wn::ComputationState::RUNNING) {
        job->resume();
    }
}

std::map<int, glm::mat4> trackedModels(wn::detail::SolidWatchImpl& tracker)
{
    std::map<int, glm::mat4> models;
    for (int frame = 1; frame < kFrames; ++frame) {
        models[frame] = tracker.modelMat(frame);
    }
    return models;
}

// One track of the whole clip from frame 0 by the rigid tracker: as a job or as the synchronous call.
// Only the track is timed, not the tracker's making nor the reading of the results.
Run trackWithSolidWatch(Clip const& clip, bool asJob, std::optional<boost::filesystem::path> const& analysis)
{
    Inputs inputs(clip);
    wn::detail::SolidWatchImpl tracker(inputs, inputs, inputs, inputs, nullptr, nullptr, nullptr);
    tracker.setKeyframe(0, clip.scene.model(0));
    Run run = timed([&] {
        if (asJob) {
            runToTheEnd(tracker.trackAsync(0, true, analysis));
        } else {
            tracker.track(0, true, analysis, wn::NoProgressTrackerCallback());
        }
    });
    run.accuracy = accuracyOf(clip.scene, trackedModels(tracker));
    return run;
}

// Keyframes at both ends, a forward track from the frames, then its refinement; the refinement is
// timed.
Run refineWithSolidWatch(Clip const& clip)
{
    Inputs inputs(clip);
    wn::detail::SolidWatchImpl tracker(inputs, inputs, inputs, inputs, nullptr, nullptr, nullptr);
    tracker.setKeyframe(0, clip.scene.model(0));
    tracker.setKeyframe(kFrames - 1, clip.scene.model(kFrames - 1));
    runToTheEnd(tracker.trackAsync(0, true, std::nullopt));
    Run run = timed([&] { runToTheEnd(tracker.refineAsync(kFrames / 2, std::nullopt)); });
    std::map<int, glm::mat4> models = trackedModels(tracker);
    run.accuracy = accuracyOf(clip.scene, models);
    return run;
}

// The clip's analysis file, written to a temporary path and removed with this object.
class AnalysisFile {
public:
    explicit AnalysisFile(Clip const& clip)
        : path(std::filesystem::temp_directory_path() /
               ("corvane-bench-" + std::to_string(::getpid()) + ".analysis"))
    {
        struct Frames : wn::precalc::RgbCalculationClient {
            explicit Frames(Clip const& clip) : clip(clip) {}
            bool onProgress(double, std::string const&) override { return true; }
            std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override
            {
                return clip.frames.at(std::size_t(frame));
            }
            Clip const& clip;
        } frames(clip);
        wn::precalc::calculateRgbInput(path.string(), clip.scene.camera().width, clip.scene.camera().height, 0,
                                       kFrames - 1, frames, false);
    }
    AnalysisFile(AnalysisFile const&) = delete;
    ~AnalysisFile() { std::filesystem::remove(path); }

    boost::filesystem::path boostPath() const { return boost::filesystem::path(path.string()); }

private:
    std::filesystem::path path;
};

// Where the camera ray through a pixel enters the unit box posed by `model`; none when it misses.
std::optional<cv::Point3f> boxPointAt(clip::Camera const& camera, cv::Point2f const& pixel, glm::mat4 const& model)
{
    const float focal = camera.projection[0][0];
    const glm::vec3 direction((pixel.x - 0.5f * float(camera.width)) / focal,
                              (pixel.y - 0.5f * float(camera.height)) / focal, -1.0f);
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

// The silhouette of the unit box posed by `model`: the convex hull of its projected corners.
cv::Mat boxSilhouette(clip::Camera const& camera, glm::mat4 const& model)
{
    const glm::mat4 toPixels = camera.projection * camera.view * model;
    std::vector<cv::Point> corners;
    for (glm::vec3 const& corner : clip::unitBoxCorners()) {
        const glm::vec4 p = toPixels * glm::vec4(corner, 1.0f);
        corners.emplace_back(cvRound(p.x / p.w), cvRound(p.y / p.w));
    }
    std::vector<cv::Point> hull;
    cv::convexHull(corners, hull);
    cv::Mat mask(camera.height, camera.width, CV_8UC1, cv::Scalar(0));
    cv::fillConvexPoly(mask, hull, cv::Scalar(255));
    return mask;
}

Run trackWithOpenCv(Clip const& clip, bool careful)
{
    clip::Camera const& camera = clip.scene.camera();
    const auto lift = [&camera](cv::Point2f const& pixel, glm::mat4 const& model) {
        return boxPointAt(camera, pixel, model);
    };
    const auto silhouette = [&camera](glm::mat4 const& model) { return boxSilhouette(camera, model); };
    std::map<int, glm::mat4> models;
    Run run = timed([&] {
        models = careful ? benchsupport::trackCarefullyWithOpenCv(clip.frames, clip.scene.model(0),
                                                                   camera.projection[0][0], lift, silhouette)
                         : benchsupport::trackWithOpenCv(clip.frames, clip.scene.model(0), camera.projection[0][0],
                                                         lift);
    });
    run.accuracy = accuracyOf(clip.scene, models);
    return run;
}

void print(char const* path, Run const& run, Run const& yardstick)
{
    std::printf("  %-24s %7.1f ms/frame (CPU %7.1f)  corners %6.3f px mean, %6.3f px last  rotation %.3f deg  "
                "(%.2f x the yardstick's mean corner error)\n",
                path, run.msPerFrame, run.cpuMsPerFrame, run.accuracy.meanCorner, run.accuracy.lastCorner,
                run.accuracy.meanRotation, run.accuracy.meanCorner / yardstick.accuracy.meanCorner);
}

double loadAverage()
{
    double load[1] = {0.0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void BM_TrackVariant(benchmark::State& state, Variant variant)
{
    Clip const& clip = clipOf(variant);
    const double loadBefore = loadAverage();
    std::map<std::string, Run> runs;
    for (auto _ : state) {
        runs["frames"] = trackWithSolidWatch(clip, true, std::nullopt);
        {
            const AnalysisFile analysis(clip);
            runs["analysis"] = trackWithSolidWatch(clip, true, analysis.boostPath());
        }
        runs["refined"] = refineWithSolidWatch(clip);
        runs["careful"] = trackWithOpenCv(clip, true);
        runs["quick"] = trackWithOpenCv(clip, false);
    }
    Run const& yardstick = runs.at("careful");
    std::printf("%s, %d frames, %u CPUs, load %.1f before, %.1f after:\n", variant.name, kFrames - 1,
                std::thread::hardware_concurrency(), loadBefore, loadAverage());
    print("ours from the frames", runs.at("frames"), yardstick);
    print("ours from the analysis", runs.at("analysis"), yardstick);
    print("ours refined", runs.at("refined"), yardstick);
    print("OpenCV, careful", yardstick, yardstick);
    print("OpenCV, quick", runs.at("quick"), yardstick);
    Accuracy const& frames = runs.at("frames").accuracy;
    Accuracy const& analysis = runs.at("analysis").accuracy;
    std::printf("  frames / analysis: %.3f x the mean corner error, %.3f x at the last frame; frames / careful "
                "OpenCV: %.2f x the time per frame (CPU %.2f x)\n",
                frames.meanCorner / analysis.meanCorner, frames.lastCorner / analysis.lastCorner,
                runs.at("frames").msPerFrame / yardstick.msPerFrame,
                runs.at("frames").cpuMsPerFrame / yardstick.cpuMsPerFrame);
    for (auto const& [path, run] : runs) {
        state.counters[path + "_ms"] = run.msPerFrame;
        state.counters[path + "_px"] = run.accuracy.meanCorner;
    }
}

// Interleaved rounds of the job and the synchronous call, the first of a round taking turns, so that a
// warm-up or a busy stretch of the machine weighs on both alike.
constexpr int kRounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void BM_JobAgainstSynchronousCall(benchmark::State& state)
{
    Clip const& clip = clipOf(kVariants[0]);
    std::vector<Run> job;
    std::vector<Run> sync;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const bool jobFirst = round % 2 == 1;
            if (jobFirst) {
                job.push_back(trackWithSolidWatch(clip, true, std::nullopt));
            }
            sync.push_back(trackWithSolidWatch(clip, false, std::nullopt));
            if (!jobFirst) {
                job.push_back(trackWithSolidWatch(clip, true, std::nullopt));
            }
        }
    }
    const auto medianOf = [](std::vector<Run> const& runs, double Run::*figure) {
        std::vector<double> values;
        for (Run const& run : runs) {
            values.push_back(run.*figure);
        }
        return median(values);
    };
    const double jobMs = medianOf(job, &Run::msPerFrame);
    const double syncMs = medianOf(sync, &Run::msPerFrame);
    std::printf("%s from the frames, medians of %d interleaved runs: job %.1f ms/frame (CPU %.1f), synchronous call "
                "%.1f ms/frame (CPU %.1f): %.4f x\n",
                kVariants[0].name, kRounds, jobMs, medianOf(job, &Run::cpuMsPerFrame), syncMs,
                medianOf(sync, &Run::cpuMsPerFrame), jobMs / syncMs);
    state.counters["job_over_sync"] = jobMs / syncMs;
}

const bool registered = [] {
    for (Variant const& variant : kVariants) {
        benchmark::RegisterBenchmark((std::string("BM_TrackVariant/") + variant.name).c_str(), BM_TrackVariant,
                                     variant)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_JobAgainstSynchronousCall", BM_JobAgainstSynchronousCall)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
