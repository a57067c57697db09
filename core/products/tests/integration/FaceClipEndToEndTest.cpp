// Ground truth end to end: a face of known identity turning up to 1.5 degrees and drifting up to 4 px a
// frame at 960 x 540 while its expression changes smoothly; keyframes on the first and last frames
// solved from pins at true positions from 5 degrees off, tracked forward and backward through jobs of
// the public tracker and refined; the same from the clip's analysis file; and a track interrupted,
// saved, restored into a new tracker and taken on. Every frame is compared with the truth: vertex
// reprojection, rotation, and the deformed face in camera space.
#include "../FaceClipTracker.h"

#include "face_testing/TempFolder.h"
#include "wn/precalc/Calculation.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace mienwatchtest;
using wn::ComputationState;

constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;
constexpr int LAST = 39;

face_testing::FaceClip const& faceClip()
{
    static const face_testing::FaceClip clip(faceData().data, {WIDTH, HEIGHT, LAST + 1, 7});
    return clip;
}

std::map<int, cv::Mat_<cv::Vec3f>> const& faceFrames()
{
    static const auto frames = faceClip().render(4);
    return frames;
}

struct Bounds {
    float meanPixels;
    float maxPixels;
    float meanDegrees;
    float meanFaceShare;
};

// Tracks, one-way as well as refined, stay within a fraction of a pixel of the truth; what is left is
// the per-frame face solve holding expressions a little toward neutral and the pose making up for it.
constexpr Bounds KEYFRAME{0.1f, 0.3f, 0.05f, 0.001f};
constexpr Bounds TRACKED{0.3f, 2.0f, 0.3f, 0.002f};
constexpr Bounds REFINED{0.3f, 1.5f, 0.3f, 0.002f};

void expectOnTruth(std::string const& what, TruthErrors const& errors, Bounds const& bounds)
{
    std::cout << what << ": " << errors << "\n";
    EXPECT_LE(errors.meanPixels, bounds.meanPixels) << what;
    EXPECT_LE(errors.maxPixels, bounds.maxPixels) << what;
    EXPECT_LE(errors.meanDegrees, bounds.meanDegrees) << what;
    EXPECT_LE(errors.meanFaceShare, bounds.meanFaceShare) << what;
}

class FaceClipEndToEnd : public ::testing::Test {
protected:
    std::unique_ptr<wn::MienWatch> pinnedTracker()
    {
        auto tracker = inputs.publicTracker();
        // The clip's expressions are strong: a low rigidity lets ten pins hold them (at the default the
        // solve pulls them toward neutral and turns the pose to make up for it).
        tracker->setRigidity(0.01f);
        inputs.pinKeyframe(*tracker, 0);
        inputs.pinKeyframe(*tracker, LAST);
        expectOnTruth("first keyframe", inputs.errors(*tracker, 0, 0), KEYFRAME);
        expectOnTruth("last keyframe", inputs.errors(*tracker, LAST, LAST), KEYFRAME);
        inputs.store->clearCalls();
        return tracker;
    }

    void trackAndRefine(wn::MienWatch& tracker, std::optional<boost::filesystem::path> const& analysis,
                        std::string const& what)
    {
        const auto forward = tracker.trackAsync(0, true, analysis);
        EXPECT_EQ(runToEnd(*forward), LAST + 1);
        EXPECT_EQ(forward->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", forward", inputs.errors(tracker, 1, LAST - 1), TRACKED);

        const auto backward = tracker.trackAsync(LAST, false, analysis);
        EXPECT_EQ(runToEnd(*backward), LAST + 1);
        EXPECT_EQ(backward->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", backward", inputs.errors(tracker, 1, LAST - 1), TRACKED);

        const auto refinement = tracker.refineAllAsync(analysis);
        runToEnd(*refinement);
        EXPECT_EQ(refinement->state(), ComputationState::SUCCESS);
        expectOnTruth(what + ", refined", inputs.errors(tracker, 0, LAST), REFINED);
    }

    FaceClipInputs inputs{faceClip(), faceFrames()};
};

TEST_F(FaceClipEndToEnd, JobsTrackAndRefineOnTheTruthFromTheFramesAndFromTheAnalysisFile)
{
    const auto tracker = pinnedTracker();
    trackAndRefine(*tracker, std::nullopt, "frames");

    struct Frames : wn::precalc::RgbCalculationClient {
        bool onProgress(double, std::string const&) override { return true; }
        std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override { return faceFrames().at(frame); }
    } frames;
    face_testing::TempFolder folder;
    const boost::filesystem::path analysis = (folder.path() / "face.analysis").string();
    wn::precalc::calculateRgbInput(analysis, WIDTH, HEIGHT, 0, LAST, frames, false);
    const auto fromFile = pinnedTracker();
    trackAndRefine(*fromFile, analysis, "analysis file");
}

TEST_F(FaceClipEndToEnd, AnInterruptedTrackGoesOnAfterTheStateIsRestoredIntoANewTracker)
{
    auto tracker = pinnedTracker();
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    for (int i = 0; i < 15; ++i) {
        job->resume();
    }
    job->cancel();
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    expectOnTruth("before the interruption", inputs.errors(*tracker, 1, 14), TRACKED);

    const std::string state = tracker->serialize();
    tracker.reset();
    auto restored = inputs.publicTracker();
    ASSERT_TRUE(restored->deserialize(state));
    EXPECT_EQ(restored->keyframes(), (std::vector<int>{0, LAST}));
    const auto onward = restored->trackAsync(14, true, std::nullopt);
    EXPECT_EQ(runToEnd(*onward), LAST - 14 + 1);
    EXPECT_EQ(onward->state(), ComputationState::SUCCESS);
    expectOnTruth("after the restore", inputs.errors(*restored, 1, LAST - 1), TRACKED);
    const auto refinement = restored->refineAllAsync(std::nullopt);
    runToEnd(*refinement);
    EXPECT_EQ(refinement->state(), ComputationState::SUCCESS);
    expectOnTruth("after the restore, refined", inputs.errors(*restored, 0, LAST), REFINED);
}

} // namespace
