// Whole tracking runs of 30 frames over a 1920 x 1080 synthetic clip of a textured plane: the executor
// following the plane from its first frame over the frames themselves (preprocessing, corner flow,
// detection, solving) and over the clip's analysis file (built beforehand, not timed). Prints the time
// per tracked frame of each, the mean corner error against the known poses, and the CPU count.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

#include "clip/Scene.h"
#include "ot/tracking/Executor.h"
#include "wn/geo/Primitives.h"
#include "wn/precalc/Calculation.h"

namespace {

const bench_support::Note note(
    "One fixed pass of about two minutes on a busy 8-core machine (each run tracks the clip once).\n"
    "Figures: milliseconds per tracked frame; \"mean corner error\": the distance in pixels between where\n"
    "the tracked pose and the renderer's true pose put the plane's corners, mean over the tracked frames.");

using tracking::frame_t;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 32; // the run goes from frame 0 to the last frame and tracks the 30 between them
const wn::math::AABBoxI kBox{0, 0, kWidth, kHeight};

// The clip rendered once, as the frames of a run and of the analysis builder.
class Clip : public tracking::ImageProviderI, public wn::precalc::RgbCalculationClient {
public:
    Clip() : scene(clip::movingPlaneClip(kWidth, kHeight, kFrames, 41u))
    {
        scene.setNoise(0.01f, 42u);
        for (int f = 0; f < kFrames; ++f) {
            frames.push_back(scene.render(f));
        }
        // The plane of movingPlaneClip: 60 % of the frame at distance 10 with a focal length of 1.2 widths.
        const float focal = 1.2f * float(kWidth);
        planeSize = {0.6f * float(kWidth) * 10.0f / focal, 0.6f * float(kHeight) * 10.0f / focal};
    }

    wn::math::ImageInputMode imageInputMode() const override { return wn::math::ImageInputMode::LINEAR_RGB; }
    bool loadRGBImageAt(frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
    {
        out = frames.at(std::size_t(frame));
        return true;
    }
    frame_t firstFrame() const override { return 0; }
    frame_t lastFrame() const override { return kFrames - 1; }

    bool onProgress(double, std::string const&) override { return true; }
    std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) override { return frames.at(std::size_t(frame)); }

    clip::Scene scene;
    std::vector<cv::Mat_<cv::Vec3f>> frames;
    glm::vec2 planeSize{0.0f};
};

Clip& clip1080()
{
    static Clip clip;
    return clip;
}

// The client of a run: the clip's camera and first pose, the plane as geometry; keeps the results.
class Client : public ot::tracking::ExecutorClient {
public:
    explicit Client(Clip const& clip)
        : clip(clip), geometry(wn::geo::createPlaneGeo(1, 1, clip.planeSize.x, clip.planeSize.y))
    {}

    bool loadMaskAt(frame_t, cv::Mat_<float>&, bool&) override { return false; }
    glm::mat4 viewAt(frame_t) const override { return clip.scene.camera().view; }
    glm::mat4 projAt(frame_t) const override { return clip.scene.camera().projection; }
    std::vector<solvers::Helper> loadHelpers(frame_t, frame_t) const override { return {}; }
    wn::geo::Geo const& transformedGeoAt(frame_t) override { return geometry; }
    tracking::PositionAndShape initialPoseAt(frame_t frame) const override
    {
        return {clip.scene.model(frame), std::vector<glm::mat4>{}, std::nullopt};
    }
    bool shouldContinueTracking(frame_t) const override { return true; }
    void onTrackedResultAt(frame_t frame, tracking::PositionAndShape const& result) override
    {
        models[frame] = result.model;
    }
    void setQualityMetricAt(frame_t, float) override {}
    void setTrackedProjAt(frame_t, glm::mat4 const&) override {}

    // The mean distance of the plane's corners from where they truly are, over every tracked frame.
    double meanCornerError() const
    {
        const std::vector<glm::vec3> corners = {
            {-0.5f * clip.planeSize.x, -0.5f * clip.planeSize.y, 0.0f},
            {-0.5f * clip.planeSize.x, 0.5f * clip.planeSize.y, 0.0f},
            {0.5f * clip.planeSize.x, -0.5f * clip.planeSize.y, 0.0f},
            {0.5f * clip.planeSize.x, 0.5f * clip.planeSize.y, 0.0f},
        };
        double sum = 0.0;
        for (auto const& [frame, model] : models)
            sum += ::clip::pointsError(clip.scene, frame, model, corners).mean;
        return models.empty() ? 0.0 : sum / static_cast<double>(models.size());
    }

    std::map<frame_t, glm::mat4> models;

private:
    Clip const& clip;
    wn::geo::Geo geometry;
};

void runAndReport(benchmark::State& state, char const* source, ot::tracking::Executor const& executor)
{
    double seconds = 0.0;
    double error = 0.0;
    for (auto _ : state) {
        Client client(clip1080());
        const auto start = std::chrono::steady_clock::now();
        const bool finished = executor.doTracking(0, kFrames - 1, client, false, false).finished;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(finished);
        error = client.meanCornerError();
    }
    const double msPerFrame = 1000.0 * seconds / double(kFrames - 2);
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["corner_error_px"] = error;
    state.counters["cpus"] = std::thread::hardware_concurrency();
    std::printf("%-14s %8.1f ms/frame  mean corner error %.3f px  (%d frames of %d x %d, %u CPUs)\n", source,
                msPerFrame, error, kFrames - 2, kWidth, kHeight, std::thread::hardware_concurrency());
}

void BM_TrackFromFrames(benchmark::State& state)
{
    Clip& clip = clip1080();
    const ot::tracking::Executor executor(kBox, {}, false, true, {}, {}, nullptr, nullptr, nullptr, &clip, false,
                                          mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    runAndReport(state, "frames", executor);
}

void BM_TrackFromAnalysisFile(benchmark::State& state)
{
    Clip& clip = clip1080();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(::getpid()) + ".analysis");
    wn::precalc::calculateRgbInput(path.string(), kWidth, kHeight, 0, kFrames - 1, clip, false);
    {
        wn::precalc::Loader loader(path.string());
        const ot::tracking::Executor executor(kBox, {}, false, true, {}, {}, nullptr, nullptr, &loader, nullptr, false,
                                              mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
        runAndReport(state, "analysis file", executor);
    }
    std::filesystem::remove(path);
}

BENCHMARK(BM_TrackFromFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrackFromAnalysisFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
