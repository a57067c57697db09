// Ground truth end to end: a textured cube turning and moving before a textured background at
// 1280 × 720, tracked from its first frame over the frames themselves and over the clip's analysis
// file, and a forward and a backward pass merged into one track. Every tracked frame is compared with
// the true pose at the cube's corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "../executor/CubeClip.h"
#include "cn/Inliers.h"
#include "face_testing/TempFolder.h"
#include "ot/tracking/Executor.h"
#include "tracking/merging/Merging.h"
#include "tracking/ImageProviderI.h"
#include "wn/precalc/Calculation.h"

namespace ot::tracking {
namespace {

using executortest::SceneClient;
using ::tracking::frame_t;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr frame_t LAST = 40;
const wn::math::AABBoxI BOX{0, 0, WIDTH, HEIGHT};

// The bound of every frame: the solve's own inlier threshold, about 3.04 pixels.
const float MAX_ERROR = cn::computeMaxPnPErr(WIDTH, HEIGHT);

clip::Scene const& cubeClip()
{
    static const clip::Scene scene = executortest::cubeClip(WIDTH, HEIGHT, LAST + 1, 11u);
    return scene;
}

// The clip's frames, rendered once on every processor, as the frames of a run and of the analysis
// builder.
class RenderedClip : public ::tracking::ImageProviderI, public wn::precalc::RgbCalculationClient {
public:
    explicit RenderedClip(clip::Scene const& scene) : frames(std::size_t(scene.frameCount()))
    {
        const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                for (std::size_t f = w; f < frames.size(); f += workers) {
                    frames[f] = scene.render(int(f));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    wn::math::ImageInputMode imageInputMode() const override { return wn::math::ImageInputMode::LINEAR_RGB; }
    bool loadRGBImageAt(frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
    {
        out = frames.at(std::size_t(frame));
        return true;
    }
    frame_t firstFrame() const override { return 0; }
    frame_t lastFrame() const override { return frame_t(frames.size()) - 1; }

    bool onProgress(double, std::string const&) override { return true; }
    std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) override { return frames.at(std::size_t(frame)); }

private:
    std::vector<cv::Mat_<cv::Vec3f>> frames;
};

Executor executorOver(::tracking::ImageProviderI* provider, wn::precalc::Loader* loader,
                      wn::math::AABBoxI const& box = BOX)
{
    return Executor(box, {}, false, true, {}, {}, nullptr, nullptr, loader, provider, false,
                    mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
}

// Checks every tracked frame against the truth and the metric against the error threshold; prints
// the figures.
void expectOnTruth(std::string const& what, std::map<frame_t, glm::mat4> const& models,
                   std::map<frame_t, float> const& metrics, std::vector<frame_t> const& frames)
{
    const float threshold = 3.5f * MAX_ERROR;
    float largest = 0.0f;
    float sum = 0.0f;
    float largestMetric = 0.0f;
    for (frame_t const frame : frames) {
        const clip::PointsError error = clip::boxCornerError(cubeClip(), frame, models.at(frame));
        EXPECT_LE(error.largest, MAX_ERROR) << what << " frame " << frame;
        largest = std::max(largest, error.largest);
        sum += error.mean;
        if (!metrics.empty()) {
            EXPECT_LT(metrics.at(frame), threshold) << what << " frame " << frame;
            largestMetric = std::max(largestMetric, metrics.at(frame));
        }
    }
    const float mean = sum / float(frames.size());
    EXPECT_LE(mean, 1.0f) << what;
    std::cout << what << ": corner error mean " << mean << " px, largest " << largest << " px"
              << (metrics.empty() ? "" : ", largest metric " + std::to_string(largestMetric) + " px") << "\n";
}

std::map<frame_t, glm::mat4> modelsOf(SceneClient const& client)
{
    std::map<frame_t, glm::mat4> models;
    for (auto const& [frame, pose] : client.tracked) {
        models[frame] = pose.model;
    }
    return models;
}

std::vector<frame_t> framesBetween(frame_t first, frame_t last)
{
    std::vector<frame_t> frames;
    for (frame_t f = first; f <= last; ++f) {
        frames.push_back(f);
    }
    return frames;
}

// A refinement of the whole clip: both passes with both ends known, each with the keyframes at its
// ends (measure 0), merged with the pixel form of the weights, and checked against the truth.
void expectMergedOnTruth(std::string const& what, Executor const& executor)
{
    SceneClient forward(cubeClip());
    SceneClient backward(cubeClip());
    EXPECT_TRUE(executor.doTracking(0, LAST, forward, true, false).finished);
    EXPECT_TRUE(executor.doTracking(LAST, 0, backward, true, false).finished);
    std::vector<glm::mat4> forwardModels, backwardModels;
    std::vector<double> forwardMeasures, backwardMeasures;
    for (frame_t frame = 0; frame <= LAST; ++frame) {
        const bool keyframe = frame == 0 || frame == LAST;
        forwardModels.push_back(keyframe ? cubeClip().model(frame) : forward.tracked.at(frame).model);
        backwardModels.push_back(keyframe ? cubeClip().model(frame) : backward.tracked.at(frame).model);
        forwardMeasures.push_back(keyframe ? 0.0 : forward.metrics.at(frame));
        backwardMeasures.push_back(keyframe ? 0.0 : backward.metrics.at(frame));
    }
    const double threshold =
        ::tracking::merging::preprocessMeasures(forwardMeasures, backwardMeasures, std::uint64_t(WIDTH) * HEIGHT);
    const glm::vec3 corner(0.5f * executortest::CUBE_SIZE);
    const std::vector<glm::mat4> merged =
        ::tracking::merging::mergeTransforms({forwardModels}, {backwardModels}, forwardMeasures, backwardMeasures,
                                             threshold, -corner, corner)
            .at(0);
    std::map<frame_t, glm::mat4> mergedModels;
    for (frame_t frame = 0; frame <= LAST; ++frame) {
        mergedModels[frame] = merged[std::size_t(frame)];
    }
    expectOnTruth(what, mergedModels, {}, framesBetween(0, LAST));
}

TEST(CubeTrack, FromTheFramesEveryFrameStaysOnTheTruth)
{
    RenderedClip frames(cubeClip());
    const Executor executor = executorOver(&frames, nullptr);
    SceneClient client(cubeClip());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(executor.doTracking(0, LAST, client, false, false).finished);
    std::cout << "tracked in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";
    expectOnTruth("frames", modelsOf(client), client.metrics, framesBetween(1, LAST - 1));

    expectMergedOnTruth("frames, merged passes", executor);
}

TEST(CubeTrack, FromTheAnalysisFileEveryFrameStaysOnTheTruth)
{
    RenderedClip frames(cubeClip());
    face_testing::TempFolder folder;
    const boost::filesystem::path path = (folder.path() / "cube.analysis").string();
    auto start = std::chrono::steady_clock::now();
    wn::precalc::calculateRgbInput(path, WIDTH, HEIGHT, 0, LAST, frames, false);
    std::cout << "analysed in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";

    wn::precalc::Loader loader(path);
    const Executor executor = executorOver(nullptr, &loader);
    SceneClient client(cubeClip());
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(executor.doTracking(0, LAST, client, false, false).finished);
    std::cout << "tracked in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";
    expectOnTruth("analysis file", modelsOf(client), client.metrics, framesBetween(1, LAST - 1));

    expectMergedOnTruth("analysis file, merged passes", executor);
}

// The turning box before a background that moves on its own path at 640 x 480: corners whose flow
// window reaches past the box's outline follow the background in part, and their lag adds up along a
// one-way track (1.53 px mean corner error when new corners are looked for on all of the box, 0.95 px
// when they keep farther inside than the window's half side).
TEST(CubeTrack, BeforeAMovingBackgroundATrackFromTheFramesKeepsCloseToTheTruth)
{
    constexpr int width = 640;
    constexpr int height = 480;
    constexpr frame_t last = 60; // the run's end, which it does not track
    clip::Scene scene = clip::turningBoxClip(width, height, last + 1, 61u);
    clip::BackgroundMotion motion;
    motion.seed = 64u;
    scene.setMovingBackground(motion);
    scene.setNoise(0.0f, 63u);
    RenderedClip frames(scene);
    const Executor executor = executorOver(&frames, nullptr, {0, 0, width, height});
    SceneClient client(scene);
    ASSERT_TRUE(executor.doTracking(0, last, client, false, false).finished);
    float mean = 0.0f;
    for (frame_t frame = 1; frame < last; ++frame) {
        mean += clip::boxCornerError(scene, frame, client.tracked.at(frame).model).mean / float(last - 1);
    }
    std::cout << "moving background: corner error mean " << mean << " px\n";
    EXPECT_LT(mean, 1.2f);
}

} // namespace
} // namespace ot::tracking
