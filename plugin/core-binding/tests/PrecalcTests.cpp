// The clip analysis through the binding: the client struct's two slots, and real runs of the core over
// a short synthetic clip.
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Precalc.h"
#include "support/TrackerHost.h"

#include "clip/Scene.h"

#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace binding_test;

// A small clip keeps real runs of the core short.
constexpr int WIDTH = 128;
constexpr int HEIGHT = 96;
constexpr int FRAMES = 6;

// Frames of a moving textured plane; records what the core asked for and can answer CANCEL or fail.
struct ClipClient : PrecalcClient {
    // The scene is built once from fixed arguments, so every load of a frame renders the same
    // image.
    ClipClient() : scene(clip::movingPlaneClip(WIDTH, HEIGHT, FRAMES, 3u)) {}

    // Records the frame before a possible failure, so a failing load still leaves a trace.
    Image loadImage(utils::Frame frame) override
    {
        loads.push_back(frame.frame);
        if (failLoad) {
            throw InputFailure();
        }
        const cv::Mat_<cv::Vec3f> image = scene.render(frame.frame);
        return Image(wn_img3f_from_data(WIDTH, HEIGHT, image.ptr<wn_vec3>()));
    }
    // Receives the value already converted to percent; it records it before a possible failure and
    // then returns the configured answer.
    Status onProgress(float percent) override
    {
        progress.push_back(percent);
        if (failProgress) {
            throw InputFailure();
        }
        return answer;
    }

    clip::Scene scene;
    std::vector<int> loads;
    std::vector<float> progress;
    Status answer = Status::CONTINUE;
    bool failLoad = false;
    bool failProgress = false;
};

std::filesystem::path folder()
{
    // Created under the home directory, and the folder is kept between runs.
    const auto path = std::filesystem::path(std::getenv("HOME")) / "binding-precalc";
    std::filesystem::create_directories(path);
    return path;
}

class PrecalcTest : public BindingLogTest {
protected:
    void SetUp() override
    {
        BindingLogTest::SetUp();
        // Turns off OpenCV's OpenCL use for the rest of the test.
        cv::ocl::setUseOpenCL(false);
    }

    // A shared pointer, so the tests can check through use_count that a call holds no reference
    // after it returns.
    std::shared_ptr<ClipClient> client = std::make_shared<ClipClient>();
};

TEST_F(PrecalcTest, ProgressArrivesInPercentAndTheClientsAnswerGoesBack)
{
    utils::LifetimeDefinition call;
    // The C struct pairs a data pointer with two callbacks; the client stays reachable only while
    // the call lifetime lasts.
    const wn_precalc_CalculationClient s = *toWnCalculationClient(client, call.lifetime());
    EXPECT_EQ(s.onProgress(s.data, 0.5), wn_precalc_ProgressStatus_CONTINUE);
    EXPECT_EQ(s.onProgress(s.data, 1.0), wn_precalc_ProgressStatus_CONTINUE);
    const double third = 1.0 / 3.0;
    s.onProgress(s.data, third);
    // The core's fractions arrive multiplied by 100: 0.5 gives 50, 1.0 gives 100, and the third is
    // converted to float before scaling.
    EXPECT_EQ(client->progress, (std::vector<float>{50.0f, 100.0f, static_cast<float>(third) * 100.0f}));
    client->answer = PrecalcClient::Status::CANCEL;
    EXPECT_EQ(s.onProgress(s.data, 0.25), wn_precalc_ProgressStatus_CANCEL);

    wn_img3f* image = s.loadImage(s.data, 2);
    EXPECT_EQ(wn_img3f_width(image), static_cast<std::size_t>(WIDTH));
    wn_img3f_delete(image);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    EXPECT_TRUE(takeErrors().empty());

    client->failProgress = client->failLoad = true;
    // A throwing client is turned into CANCEL and a null image, and each failure is logged as an
    // error.
    EXPECT_EQ(s.onProgress(s.data, 0.5), wn_precalc_ProgressStatus_CANCEL);
    EXPECT_EQ(s.loadImage(s.data, 2), nullptr);
    EXPECT_EQ(takeErrors(), (std::vector<std::string>{"the input failed", "the input failed"}));

    // A copy with no data pointer cannot reach the client: both slots answer the failure value and
    // log the null-pointer message.
    wn_precalc_CalculationClient orphan = s;
    orphan.data = nullptr;
    EXPECT_EQ(orphan.onProgress(nullptr, 0.5), wn_precalc_ProgressStatus_CANCEL);
    EXPECT_EQ(orphan.loadImage(nullptr, 0), nullptr);
    EXPECT_EQ(takeErrors(), std::vector<std::string>(2, "Implementation pointer can't be null."));
    call.terminate();
}

TEST_F(PrecalcTest, ARunWritesTheAnalysisFileAtAPathOutsideAscii)
{
    const std::filesystem::path file = folder() / "Änalyse «ü».analysis";
    std::filesystem::remove(file);
    const long alone = client.use_count();

    // The first and last frames are both included, so six frames are analysed.
    caclulatePrecalc(path::toPath(file.string()), WIDTH, HEIGHT, utils::Frame{0}, utils::Frame{FRAMES - 1}, client);

    ASSERT_TRUE(std::filesystem::exists(file)) << "the core opened the path's UTF-8 bytes";
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(client.use_count(), alone) << "nothing of the call holds the client";
    ASSERT_FALSE(client->progress.empty());
    // Every report lies in [0, 100) and the first one is 0.
    for (const float percent : client->progress) {
        EXPECT_GE(percent, 0.0f);
        EXPECT_LT(percent, 100.0f);
    }
    EXPECT_EQ(client->progress.front(), 0.0f);
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(PrecalcTest, AStopEndsTheRunQuietly)
{
    const std::filesystem::path file = folder() / "stopped.analysis";
    // The first report already answers CANCEL, so the run ends without raising anything.
    client->answer = PrecalcClient::Status::CANCEL;
    EXPECT_NO_THROW(caclulatePrecalc(path::toPath(file.string()), WIDTH, HEIGHT, utils::Frame{0},
                                     utils::Frame{FRAMES - 1}, client));
    EXPECT_EQ(client->progress.size(), 1u) << "stopped at the first report";
}

TEST_F(PrecalcTest, ACoreFailureIsRaisedAfterTheClientIsReleased)
{
    // The baseline is taken before the call, so the catch block can show the client was released
    // before the exception reached here.
    const long alone = client.use_count();
    const path::Path unwritable = path::toPath((folder() / "no such folder" / "x.analysis").string());
    try {
        caclulatePrecalc(unwritable, WIDTH, HEIGHT, utils::Frame{0}, utils::Frame{FRAMES - 1}, client);
        FAIL() << "the file cannot be written";
    } catch (const CorvaneCException&) {
        EXPECT_EQ(client.use_count(), alone);
    }
    // The binding read the core's failure when it raised it, so none is left pending.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "the check read the failure";
}

} // namespace
