// The tracking executor over a small clip of a turning cube: which frames a run tracks and in which
// order, the storage it hands back, the inputs it refuses and the failures of an analysis file.
#include <gtest/gtest.h>

#include <testsupport/FailureText.h>

#include "../ClipProvider.h"
#include "CubeClip.h"
#include "face_testing/TempFolder.h"
#include "ot/tracking/Executor.h"
#include "rg/RigScene.h"
#include "tracking/Exceptions.h"
#include "tracking/config/Config.h"
#include "tracking/features/FullStorageData.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/detail/Saver.h"

namespace ot::tracking {
namespace {

using executortest::SceneClient;
using ::tracking::frame_t;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
const wn::math::AABBoxI BOX{0, 0, WIDTH, HEIGHT};

// Built once on first use and then shared by every test. It has to outlive the clients, because
// each SceneClient's initialPose keeps a reference to the scene it was given. The clip is 320x240
// with 10 frames and seed 7.
clip::Scene const& smallClip()
{
    static const clip::Scene scene = executortest::cubeClip(WIDTH, HEIGHT, 10, 7u);
    return scene;
}

// Defaults to no loader, the full 320x240 box, no scene holder and no focal length estimation. The
// refusal test shows that a run needs exactly one frame source: passing neither a provider nor a
// loader throws, and so does passing both.
Executor executorOver(::tracking::ImageProviderI* provider, wn::precalc::Loader* loader = nullptr,
                      wn::math::AABBoxI box = BOX, wn::geo::SceneHolder const* sceneHolder = nullptr,
                      bool estimateFocalLength = false)
{
    return Executor(box, {}, estimateFocalLength, true, {}, {}, sceneHolder, nullptr, loader, provider, false,
                    mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
}

// Each test gets a fresh provider and client over the shared clip. The provider records its loads
// and the client records its calls, so tests can check what was asked of them.
class SmallClip : public ::testing::Test {
protected:
    trackingtest::ClipProvider provider{smallClip()};
    SceneClient client{smallClip()};
};

TEST_F(SmallClip, NeighbouringFramesNeedNoRun)
{
    const Executor executor = executorOver(&provider);
    // Adjacent ends leave no frame between them. Even with both flags set, the run finishes,
    // returns no features, and touches neither the client nor the provider.
    for (auto const& [from, to] : {std::pair(5, 6), std::pair(6, 5)}) {
        const ExecutionResult result = executor.doTracking(from, to, client, true, true);
        EXPECT_TRUE(result.finished);
        EXPECT_FALSE(result.features);
    }
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(provider.loads.empty());
}

TEST_F(SmallClip, TracksTheFramesBetweenTheEndsInEitherDirection)
{
    const Executor executor = executorOver(&provider);
    // Only the frames strictly between the ends are tracked, in the run's direction: 5 to 8 gives
    // 6 then 7, and 8 to 5 gives 7 then 6.
    for (auto const& [from, to, frames] :
         {std::tuple(5, 8, std::vector<frame_t>{6, 7}), std::tuple(8, 5, std::vector<frame_t>{7, 6})}) {
        // The same client serves both directions, so its records are cleared to keep the second
        // run's frames apart from the first's.
        client.calls.clear();
        client.tracked.clear();
        const ExecutionResult result = executor.doTracking(from, to, client, false, false);
        EXPECT_TRUE(result.finished);
        EXPECT_FALSE(result.features);
        EXPECT_EQ(client.framesOf("onTrackedResultAt"), frames);
        for (frame_t const frame : frames) {
            EXPECT_LT(clip::boxCornerError(smallClip(), frame, client.tracked.at(frame).model).largest, 1.5f) << frame;
        }
    }
}

TEST_F(SmallClip, KeptFeaturesCoverEveryFrameOfTheRange)
{
    const ExecutionResult result = executorOver(&provider).doTracking(5, 8, client, false, true);
    ASSERT_TRUE(result.features);
    // The cast reaches frameRange and localAt. The ASSERT ends the test if the storage holds
    // another kind of data. The range spans both ends, 5 to 8, while only frames 5 to 7 are
    // checked for more than 50 features each.
    auto const* data = dynamic_cast<::tracking::features::FullStorageData const*>(&result.features->storage()->data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->frameRange(), (::tracking::detail::FrameRange{5, 8}));
    for (frame_t frame = 5; frame <= 7; ++frame) {
        EXPECT_GT(data->localAt(0, frame).size(), 50u) << frame;
    }
}

TEST_F(SmallClip, StopsWhenTheClientAsks)
{
    // The client refuses to go on from frame 6. The run still reports frame 6 and hands back its
    // features, but it is marked unfinished.
    client.goOn = [](frame_t frame) { return frame < 6; };
    const ExecutionResult result = executorOver(&provider).doTracking(5, 9, client, false, true);
    EXPECT_FALSE(result.finished);
    EXPECT_TRUE(result.features);
    EXPECT_EQ(client.framesOf("onTrackedResultAt"), (std::vector<frame_t>{6}));
}

TEST_F(SmallClip, RefusesARunWithoutFramesBetweenItsEndsOrWithoutOneFrameSource)
{
    // A run whose ends are the same frame is refused, and so is an executor with no frame source
    // or with two.
    EXPECT_THROW(executorOver(&provider).doTracking(5, 5, client, false, false), std::invalid_argument);
    EXPECT_THROW(executorOver(nullptr), std::invalid_argument);
    wn::precalc::Loader loader("/nonexistent/clip.analysis");
    EXPECT_THROW(executorOver(&provider, &loader), std::invalid_argument);
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(SmallClip, BonesWithFocalLengthEstimationFailBeforeAnythingIsAsked)
{
    // A scene with bones, combined with focal length estimation, fails with an ExecutionException
    // before any frame is loaded or any client call is made.
    const wn::geo::SceneHolder rigged(rigscene::chainRig(2, false), glm::mat4(1.0f));
    const Executor executor = executorOver(&provider, nullptr, BOX, &rigged, true);
    EXPECT_THROW(executor.doTracking(5, 8, client, false, false), ::tracking::ExecutionException);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(provider.loads.empty());
}

TEST(AnalysisFileRun, UnreadableFileFailsWithTheReadersText)
{
    face_testing::TempFolder folder;
    const boost::filesystem::path missing = (folder.path() / "missing.analysis").string();
    wn::precalc::Loader loader(missing);
    // The expected message is built from the reader's own failure text. The ASSERT makes sure
    // reading the missing file really failed rather than returning the no-exception marker.
    const std::string readerText = testsupport::failureText([&] { loader.loadInfo(); });
    ASSERT_NE(readerText, "(no exception)");

    SceneClient client(smallClip());
    const Executor executor = executorOver(nullptr, &loader);
    EXPECT_EQ(testsupport::failureText([&] { executor.doTracking(0, 5, client, false, false); }),
              "Analysis file can't be loaded. With error: " + readerText);
    EXPECT_THROW(executor.doTracking(0, 5, client, false, false), ::tracking::ExecutionException);
    EXPECT_TRUE(client.calls.empty());
}

TEST(AnalysisFileRun, FileOfAnotherFrameSizeIsRefused)
{
    face_testing::TempFolder folder;
    SceneClient client(smallClip());
    struct Case {
        wn::precalc::PrecalcInfo header;
        wn::math::AABBoxI box;
        std::string message;
    };
    // Each header's first two fields are compared with the box's width and height. The offset box
    // 100..1380 by 50..770 is still 1280x720, so it passes. In the second case the width is 2^32 +
    // 1280 = 4294968576, which would read as 1280 if cut to 32 bits.
    const Case cases[] = {
        {{1920, 1080, 0, 9},
         {0, 0, 1280, 720},
         "Analysis file format (1920x1080) doesn't match image format (1280x720)."},
        // Sizes are compared whole, not cut to 32 bits.
        {{(1ull << 32) + 1280, 720, 0, 9},
         {0, 0, 1280, 720},
         "Analysis file format (4294968576x720) doesn't match image format (1280x720)."},
        {{1280, 720, 0, 9}, {0, 0, 1280, 720}, ""}, // same size: accepted
        {{1280, 720, 0, 9}, {100, 50, 1380, 770}, ""}, // an offset box of the same size too
    };
    for (Case const& c : cases) {
        // Every case reuses one path. The inner block ends the saver before the loader opens the
        // file.
        const boost::filesystem::path path = (folder.path() / "clip.analysis").string();
        {
            wn::precalc::detail::Saver saver(path);
            ASSERT_TRUE(saver.saveHeader(c.header));
            ASSERT_TRUE(saver.finish());
        }
        wn::precalc::Loader loader(path);
        const std::string text = testsupport::failureText(
            [&] { executorOver(nullptr, &loader, c.box).doTracking(0, 5, client, false, false); });
        if (c.message.empty()) {
            // The file holds only a header, so an accepted size still fails later. The test only
            // checks that this failure is not the size message.
            EXPECT_FALSE(text.starts_with("Analysis file format")) << text; // it fails later, on the missing frames
        } else {
            EXPECT_EQ(text, c.message);
            EXPECT_TRUE(client.calls.empty());
        }
    }
}

TEST(FeatureSettings, DropOnePercentOfTheFlowAndFeaturesBeyondThreeAndAHalfInlierThresholds)
{
    struct Case {
        wn::math::AABBoxI box;
        float errorThreshold;
    };
    // The expected thresholds for the 1920x1080 and 1280x720 boxes are 3.5 times the square root
    // of 1e-5 of the box's pixel count: 2073600 gives 20.736, and 921600 gives 9.216. The offset
    // box counts by size, not position. For 640x480 the same ratio would give about 6.13, but the
    // expectation is 7.0.
    for (Case const& c : {Case{{0, 0, 1920, 1080}, 3.5f * std::sqrt(20.736f)}, Case{{0, 0, 640, 480}, 7.0f},
                          Case{{10, 10, 1290, 730}, 3.5f * std::sqrt(9.216f)}}) {
        const ::tracking::features::FeatureSettings settings = ::tracking::config::createFeatureSettings(c.box);
        EXPECT_EQ(settings.flowQualityQuantile, 0.01f);
        EXPECT_NEAR(settings.errorThreshold, c.errorThreshold, 1e-4f);
        EXPECT_TRUE(settings.errorFilterEnabled);
    }
    // A literal cross-check of 3.5 · √20.736 ≈ 3.5 · 4.554 ≈ 15.94.
    EXPECT_NEAR(::tracking::config::createFeatureSettings({0, 0, 1920, 1080}).errorThreshold, 15.94f, 0.01f);
}

} // namespace
} // namespace ot::tracking
