// The rigid tracker's provider and the tracker driver over it: the provider's answers, what the
// driver announces and reports, what an abort keeps, merged focal lengths, the centring warning
// and analysis files that cannot be used.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core.hpp>

#include "face_testing/TempFolder.h"
#include "tracking/Exceptions.h"
#include "wn/Exceptions.h"
#include "wn/detail/ImageProviderWrapper.h"
#include "wn/detail/SolidWatchProvider.h"
#include "wn/detail/tracker/MergeAndWrite.h"
#include "wn/detail/tracker/Tracker.h"
#include "wn/precalc/Calculation.h"
#include "wn/precalc/Exceptions.h"

#include "../support/BoxClipTracker.h"

namespace {

using enginetest::BoxClipInputs;
using wn::detail::ImageProviderWrapper;
using wn::detail::SolidWatchProvider;
using wn::detail::tracker::Tracker;

using enginetest::smallClip;
using enginetest::smallFrames;

// Records every call; asks to stop at report number `abortAt` (1-based; 0: never).
struct RecordingCallback : wn::TrackerProgressCallback, wn::RefineProgressCallback {
    // Frame totals and stage totals go into the same vector, so the tests cannot tell them apart.
    void setTotalFrames(unsigned long count) const override { totals.push_back(count); }
    void setTotalStages(unsigned long count) const override { totals.push_back(count); }
    void setProgressStage(unsigned long count) const override { stages.push_back(count); }
    bool setProgressAndCheckAbort(int frame) const override
    {
        reports.push_back(frame);
        // The report is recorded before the check. With `abortAt` = 4, the fourth report is the
        // first to return true.
        return abortAt != 0 && reports.size() >= abortAt;
    }

    std::size_t abortAt = 0;
    // Mutable because the callback methods are const.
    mutable std::vector<unsigned long> totals;
    mutable std::vector<unsigned long> stages;
    mutable std::vector<int> reports;
};

struct DriverRun {
    // The image wrapper reads the tracker's own image input.
    DriverRun(wn::detail::SolidWatchImpl& tracker, std::optional<boost::filesystem::path> analysis = std::nullopt)
        : provider(tracker, std::move(analysis), std::make_shared<ImageProviderWrapper>(tracker.imageInput())),
          driver(provider)
    {}
    // `provider` is declared before `driver`, so it is built first; the driver is constructed from
    // it.
    SolidWatchProvider provider;
    Tracker driver;
};

class ProviderAndDriver : public ::testing::Test {
protected:
    // Each test gets fresh inputs, because gtest builds a new fixture for every test.
    BoxClipInputs inputs{smallClip(), smallFrames()};
};

TEST_F(ProviderAndDriver, TheRigidProvidersAnswers)
{
    const auto tracker = inputs.tracker({10});
    wn::geo::FaceIdSet ignored;
    // Two ignored faces; the count drops to zero once the surface mask is ignored.
    ignored.add(0);
    ignored.add(1);
    tracker->addIgnoredFaces(ignored);
    DriverRun run(*tracker, boost::filesystem::path("clip.analysis"));
    SolidWatchProvider& provider = run.provider;
    EXPECT_EQ(provider.transforms(10), std::vector<glm::mat4>{smallClip().model(10)});
    EXPECT_EQ(provider.model(10), smallClip().model(10));
    // Only the first of the two matrices reaches the tracker.
    provider.setTransforms(12, {smallClip().model(12), glm::mat4(2.0f)});
    EXPECT_EQ(tracker->modelMat(12), smallClip().model(12));
    EXPECT_EQ(provider.expression(3).totalArgsCount(), 0u);
    try {
        // Reading an expression gives an empty one, but setting one throws.
        provider.setExpression(3, {});
        FAIL() << "no exception";
    } catch (wn::exceptions::NotImplementedException const& e) {
        EXPECT_STREQ(e.what(), "SolidWatch can't set expressions");
    }
    EXPECT_EQ(provider.getImageFormat(), (wn::math::AABBoxI{0, 0, 640, 360}));
    // The provider follows the camera's size at each call, not the size at construction.
    inputs.camera.size = {1920, 1080};
    EXPECT_EQ(provider.getImageFormat(), (wn::math::AABBoxI{0, 0, 1920, 1080}));
    EXPECT_EQ(provider.analysisFilename(), boost::filesystem::path("clip.analysis"));
    EXPECT_FALSE(provider.faceTracking());
    EXPECT_FALSE(provider.faceModel());
    EXPECT_EQ(provider.sceneHolder(), nullptr);
    EXPECT_TRUE(provider.loadHelpers(1, 2).empty());
    EXPECT_EQ(provider.patchModelSolverParams(), (mw::model::PatchModelSolverParameters{0, 0, 0, 0, 0}));
    EXPECT_EQ(provider.ignorableFaces().size(), 2u);
    tracker->setIgnoreSurfaceMask(true);
    EXPECT_EQ(provider.ignorableFaces().size(), 0u);
    // The model comes from the tracker; view and projection come from the clip's camera.
    const cn::scene::Mvp mvp = provider.mvp(10);
    EXPECT_EQ(mvp.model, smallClip().model(10));
    EXPECT_EQ(mvp.view, smallClip().camera().view);
    EXPECT_EQ(mvp.projection, smallClip().camera().projection);
}

TEST_F(ProviderAndDriver, MasksAreHandedOnAsFloatsOfTheSameValues)
{
    const auto tracker = inputs.tracker();
    DriverRun run(*tracker);
    // Filled with 7 to show that a failed load leaves the output untouched.
    cv::Mat_<float> mask(2, 2, 7.0f);
    bool inverted = false;
    EXPECT_FALSE(run.provider.load2dMask(4, mask, inverted));
    EXPECT_EQ(mask(0, 0), 7.0f);
    // An 8-bit mask with the inverted flag set. The values come back as floats unscaled, so 255
    // stays 255, and the output takes the mask's 1 x 3 size.
    inputs.masks.masks[4] = wn::LoadedMask{(cv::Mat_<std::uint8_t>(1, 3) << 0, 1, 255), true};
    ASSERT_TRUE(run.provider.load2dMask(4, mask, inverted));
    EXPECT_TRUE(inverted);
    ASSERT_EQ(mask.cols, 3);
    EXPECT_EQ(mask(0, 0), 0.0f);
    EXPECT_EQ(mask(0, 1), 1.0f);
    EXPECT_EQ(mask(0, 2), 255.0f);
}

TEST_F(ProviderAndDriver, TheImageWrapperGivesLinearFramesAndLeavesTheOutputAloneWithoutOne)
{
    // Frame 3 has no image.
    inputs.images.images.erase(3);
    ImageProviderWrapper wrapper(inputs.images);
    EXPECT_EQ(int(wrapper.imageInputMode()), 0);
    EXPECT_EQ(wrapper.firstFrame(), 0);
    // Frames 0 to 29, the clip's 30 frames.
    EXPECT_EQ(wrapper.lastFrame(), 29);
    cv::Mat_<cv::Vec3f> out(1, 1, cv::Vec3f(1, 2, 3));
    // A missing frame returns false and leaves the output's size and values alone.
    EXPECT_FALSE(wrapper.loadRGBImageAt(3, out));
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out(0, 0), cv::Vec3f(1, 2, 3));
    ASSERT_TRUE(wrapper.loadRGBImageAt(4, out));
    // The infinity norm of the difference is 0, so the frame is passed on exactly.
    EXPECT_EQ(cv::norm(cv::Mat(out), cv::Mat(smallFrames().at(4)), cv::NORM_INF), 0.0);
}

TEST_F(ProviderAndDriver, ATrackAnnouncesItsReportsAndReportsItsLastFrameOnceMore)
{
    const auto tracker = inputs.tracker({10, 15});
    DriverRun run(*tracker);
    RecordingCallback callback;
    // Starting at 10 with 15 also given, the run reports frames 10 to 14 and announces 5 frames.
    // It writes 11 to 14, not the starting frame 10.
    EXPECT_TRUE(run.driver.track(10, 1000, callback));
    EXPECT_EQ(callback.totals, std::vector<unsigned long>{5});
    EXPECT_EQ(callback.reports, (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(inputs.writtenFrames(), (std::vector<int>{11, 12, 13, 14}));

    RecordingCallback outside;
    // Frame 30 lies past the last frame, 29: the call fails with no callbacks at all.
    EXPECT_FALSE(run.driver.track(30, 1000, outside));
    EXPECT_TRUE(outside.totals.empty());
    EXPECT_TRUE(outside.reports.empty());
}

TEST_F(ProviderAndDriver, AnAbortedTrackKeepsItsFramesAndAnAbortedRefinementWritesNothing)
{
    const auto tracker = inputs.tracker({10, 20});
    DriverRun run(*tracker);
    RecordingCallback track;
    // The fourth report, frame 13, asks to stop. Frames 11 to 13 are still written, including the
    // one reported at the abort.
    track.abortAt = 4;
    EXPECT_FALSE(run.driver.track(10, true, track));
    EXPECT_EQ(inputs.writtenFrames(), (std::vector<int>{11, 12, 13}));

    // Cleared so that only the refinement's writes would show.
    inputs.store->clearCalls();
    RecordingCallback refine;
    refine.abortAt = 4;
    EXPECT_FALSE(run.driver.refine(15, refine));
    EXPECT_EQ(refine.totals, std::vector<unsigned long>{1});
    EXPECT_EQ(refine.stages, std::vector<unsigned long>{18});
    EXPECT_TRUE(inputs.writtenFrames().empty());
}

TEST_F(ProviderAndDriver, EstimatedFocalLengthsAreMergedAndWrittenForTheIntervalsFrames)
{
    const auto tracker = inputs.tracker();
    const float focal = smallClip().camera().projection[0][0];
    tracker->setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
    tracker->setDefaultZoomFocalLength(focal);
    tracker->setTrackFocalLength(true);
    for (int keyframe : {4, 10}) {
        tracker->setKeyframe(keyframe, smallClip().model(keyframe));
    }
    inputs.store->clearCalls();
    DriverRun run(*tracker);
    RecordingCallback callback;
    ASSERT_TRUE(run.driver.refineAll(callback));
    std::vector<int> frames;
    for (std::string const& call : inputs.store->calls()) {
        // Prefix match. 21 is the length of "setZoomFocalLengthAt(", and stoi stops at the comma
        // after the frame number.
        if (call.rfind("setZoomFocalLengthAt(", 0) == 0) {
            frames.push_back(std::stoi(call.substr(21)));
        }
    }
    // Written for keyframe 4 through frame 9; keyframe 10 gets no write.
    EXPECT_EQ(frames, (std::vector<int>{4, 5, 6, 7, 8, 9}));
    for (int frame = 5; frame < 10; ++frame) {
        EXPECT_NEAR(tracker->getFocalLength(frame), focal, 0.05f * focal) << frame;
    }
}

TEST_F(ProviderAndDriver, AnUncentredModelWarnsOnceWithinTheTimeOut)
{
    // The box's points 3 units off its model origin; the poses shifted back so the box stays put.
    wn::geo::Geo shifted = inputs.geo.geometry;
    // Every point moves 3 units along x, and right-multiplying each pose by `back` cancels this in
    // world space.
    for (auto it = shifted.pBegin(); it != shifted.pEnd(); ++it) {
        *it += glm::vec3(3.0f, 0.0f, 0.0f);
    }
    inputs.geo.setGeo(shifted, 2);
    const glm::mat4 back = glm::translate(glm::mat4(1.0f), glm::vec3(-3.0f, 0.0f, 0.0f));
    const auto tracker = inputs.tracker();
    for (int keyframe : {4, 8}) {
        tracker->setKeyframe(keyframe, smallClip().model(keyframe) * back);
    }
    DriverRun run(*tracker);
    RecordingCallback first;
    ASSERT_TRUE(run.driver.refineAll(first));
    // A reference, so that it reflects the warning state after the second run.
    auto const& active = tracker->warningsManager().activeWarnings();
    ASSERT_EQ(active.count(wn::detail::tracker::UNCENTERED_FIX_KEY), 1u);
    EXPECT_EQ(active.at(wn::detail::tracker::UNCENTERED_FIX_KEY).text,
              "The model is uncentered. Refinement quality may suffer.");
    // Once removed, the warning is not raised again by a second refinement.
    tracker->warningsManager().removeWarning(wn::detail::tracker::UNCENTERED_FIX_KEY);
    RecordingCallback second;
    ASSERT_TRUE(run.driver.refineAll(second));
    EXPECT_EQ(active.count(wn::detail::tracker::UNCENTERED_FIX_KEY), 0u);
    for (int frame = 5; frame < 8; ++frame) {
        // `inverse(back)` undoes the shift before the box corners are compared with the clip.
        EXPECT_LE(clip::boxCornerError(smallClip(), frame, tracker->modelMat(frame) * glm::inverse(back)).largest,
                  3.0f);
    }
}

// The clip's frames for the analysis builder; stops the build after `stopAfter` frames when set.
struct FramesForAnalysis : wn::precalc::RgbCalculationClient {
    bool onProgress(double, std::string const&) override { return true; }
    std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override
    {
        // From `stopAfter` on, frames come back empty, which cuts the build short.
        if (stopAfter && frame >= *stopAfter) {
            return std::nullopt;
        }
        return smallFrames().at(frame);
    }
    std::optional<int> stopAfter;
};

TEST_F(ProviderAndDriver, AnalysisFilesThatCannotBeUsedFailWithTheirOwnErrors)
{
    face_testing::TempFolder folder;
    const boost::filesystem::path base = folder.path().string();
    const boost::filesystem::path complete = base / "complete.analysis";
    const boost::filesystem::path stopped = base / "stopped.analysis";
    FramesForAnalysis frames;
    // A complete file over frames 4 to 10 at 640 x 360.
    wn::precalc::calculateRgbInput(complete, 640, 360, 4, 10, frames, false);
    frames.stopAfter = 1;
    // Frames 0 to 3, but frame 1 already returns nothing, so the file is left incomplete.
    wn::precalc::calculateRgbInput(stopped, 640, 360, 0, 3, frames, false);

    const auto tracker = inputs.tracker({4, 12});
    try {
        tracker->trackFrame(4, true, base / "missing.analysis");
        FAIL() << "no exception";
    } catch (wn::precalc::PrecalcOpenFileException const& e) {
        EXPECT_STREQ(e.what(), "failed to open the file");
    }
    try {
        // The open-file handler comes first, so a stopped build reported as a missing file fails
        // the test.
        tracker->trackFrame(4, true, stopped);
        FAIL() << "no exception";
    } catch (wn::precalc::PrecalcOpenFileException const&) {
        FAIL() << "a stopped build is a damaged file, not a missing one";
    } catch (wn::precalc::PrecalcLoadingException const& e) {
        EXPECT_STREQ(e.what(), "analysis file seems to be corrupted");
    }
    // Half the file's size, so the format check fails with both sizes in the message.
    inputs.camera.size = {320, 180};
    try {
        tracker->trackFrame(4, true, complete);
        FAIL() << "no exception";
    } catch (tracking::ExecutionException const& e) {
        EXPECT_STREQ(e.what(), "Analysis file format (640x360) doesn't match image format (320x180).");
    }
    inputs.camera.size = {640, 360};
    // None of the failed starts wrote any frame.
    EXPECT_TRUE(inputs.writtenFrames().empty());

    // The analysis file's own frame range bounds the run, whatever the frames say.
    const auto job = tracker->trackAsync(4, true, complete);
    // The job is resumed until it leaves the running state.
    while (job->state() == wn::ComputationState::RUNNING) {
        job->resume();
    }
    EXPECT_EQ(job->state(), wn::ComputationState::SUCCESS);
    // Keyframes 4 and 12 would allow frames up to 11, but the file ends at 10, so writes stop
    // there.
    EXPECT_EQ(inputs.writtenFrames(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    // Frame 12 lies outside the file's range of 4 to 10, so the call returns false.
    EXPECT_FALSE(tracker->trackFrame(12, false, complete));
}

} // namespace
