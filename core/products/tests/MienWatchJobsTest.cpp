// Tracking and refinement of the face tracker as jobs and synchronous calls over a small rendered face
// clip: nothing before the first resume, frames written on the truth, cancellation, focal lengths,
// copied analysis-file paths, failures and refused geometries.
#include "FaceClipTracker.h"

#include "face_testing/TempFolder.h"
#include "tracking/Exceptions.h"
#include "wn/Exceptions.h"
#include "wn/precalc/Calculation.h"

#include <gtest/gtest.h>

namespace {

using namespace mienwatchtest;
using wn::ComputationState;

// Builds the inclusive list of frame numbers from first to last, the form writtenFrames() is
// compared against: range(1, 10) gives the ten frames 1 through 10, and a first above last gives
// an empty list.
std::vector<int> range(int first, int last)
{
    std::vector<int> frames;
    for (int f = first; f <= last; ++f) {
        frames.push_back(f);
    }
    return frames;
}

// Counts the recorded store calls whose text starts with "setZoomFocalLengthAt(". rfind from
// position 0 can only match at the start, so this is a prefix test, and the opening parenthesis
// keeps longer names that share the prefix out of the count.
std::size_t zoomFocalLengthWrites(enginetest::RecordingResultsStorage const& store)
{
    return std::size_t(std::count_if(store.calls().begin(), store.calls().end(), [](std::string const& call) {
        return call.rfind("setZoomFocalLengthAt(", 0) == 0;
    }));
}

// Each test builds fresh inputs from the small face clip and its frames, so the store's call log
// and the image load counter start empty in every test.
class MienWatchJobs : public ::testing::Test {
protected:
    FaceClipInputs inputs{smallFaceClip(), smallFaceFrames()};
};

TEST_F(MienWatchJobs, ATrackJobRunsNothingBeforeItsFirstResumeAndTracksOnTheTruth)
{
    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    const std::vector<int> keyframes = tracker->keyframes();
    // The load counter is cleared after the tracker is built, so the check below sees only loads
    // caused by creating the job, and it expects none.
    inputs.images.loads = 0;
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    EXPECT_EQ(inputs.images.loads, 0);
    EXPECT_TRUE(inputs.store->calls().empty());

    // With keys at 0 and 11 the track fills only the frames between them, 1 to 10, and leaves the
    // keyframe list as it was before the job.
    EXPECT_EQ(runToEnd(*job), 12);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(inputs.writtenFrames(), range(1, 10));
    EXPECT_EQ(tracker->keyframes(), keyframes);
    const TruthErrors errors = inputs.errors(*tracker, 1, 10);
    EXPECT_LE(errors.meanPixels, 2.0f) << errors;
    EXPECT_LE(errors.meanDegrees, 2.0f) << errors;
    // Each tracked frame's expression is written and keyed nowhere.
    EXPECT_NE(tracker->expression(5).toVector(), tracker->expression(0).toVector());
}

TEST_F(MienWatchJobs, ACancelledTrackKeepsTheFramesWrittenAndTheKeyframes)
{
    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    const glm::mat4 lastKey = tracker->modelMat(11);
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    // Five resumes before the cancel; the test expects exactly frames 1 to 4 to be written by
    // then.
    for (int i = 0; i < 5; ++i) {
        job->resume();
    }
    job->cancel();
    const std::vector<int> written = inputs.writtenFrames();
    // A resume after the cancel must not write more frames: the state turns FAILED and the written
    // list is compared with the one taken before this resume.
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_EQ(written, range(1, 4));
    EXPECT_EQ(inputs.writtenFrames(), written);
    EXPECT_EQ(tracker->keyframes(), (std::vector<int>{0, 11}));
    EXPECT_EQ(tracker->modelMat(11), lastKey);
    EXPECT_LE(inputs.errors(*tracker, 1, 4).maxPixels, 3.0f);
}

TEST_F(MienWatchJobs, ZoomFocalLengthsAreWrittenPerTrackedFrameOnlyWhileTheirTrackingIsOn)
{
    // The same two-frame track runs with focal-length tracking off and then on. With it on, each
    // of the two trackFrame calls writes one zoom focal length, giving 2; with it off, none are
    // written.
    for (bool trackFocalLength : {false, true}) {
        auto tracker = inputs.tracker();
        tracker->setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
        tracker->setTrackFocalLength(trackFocalLength);
        tracker->setExpression(0, inputs.trueArgs(*tracker, 0));
        tracker->setKeyframe(0, inputs.clip.truePose(0));
        // The call log is cleared after the expression and keyframe are set, so only the writes
        // made by tracking are counted.
        inputs.store->clearCalls();
        ASSERT_TRUE(tracker->trackFrame(0, true, std::nullopt));
        ASSERT_TRUE(tracker->trackFrame(1, true, std::nullopt));
        EXPECT_EQ(zoomFocalLengthWrites(*inputs.store), trackFocalLength ? 2u : 0u);
        EXPECT_EQ(inputs.writtenFrames(), (std::vector<int>{1, 2}));
    }
}

TEST_F(MienWatchJobs, AJobReadsTheAnalysisFileItWasGivenWhateverTheCallerDoesWithThePathAfterwards)
{
    // Serves the clip's frames to calculateRgbInput, which writes an analysis file covering frames
    // 0 to 11 into the temporary folder.
    struct Frames : wn::precalc::RgbCalculationClient {
        bool onProgress(double, std::string const&) override { return true; }
        std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override { return smallFaceFrames().at(frame); }
    } frames;
    face_testing::TempFolder folder;
    const std::string written = (folder.path() / "face.analysis").string();
    wn::precalc::calculateRgbInput(written, 480, 270, 0, 11, frames, false);

    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    // The path lives in a heap optional that is overwritten with a missing file and then
    // destroyed. The job still succeeding shows that it keeps its own copy of the path it was
    // given.
    auto path = std::make_unique<std::optional<boost::filesystem::path>>(written);
    const auto job = tracker->trackAsync(0, true, *path);
    **path = (folder.path() / "missing.analysis").string();
    path.reset();
    // The frames are gone: only the file the job was given can feed it.
    inputs.images.images.clear();
    EXPECT_EQ(runToEnd(*job), 12);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(inputs.writtenFrames(), range(1, 10));
    EXPECT_LE(inputs.errors(*tracker, 1, 10).meanPixels, 2.0f);
}

TEST_F(MienWatchJobs, AnUndeliverableFrameFailsTheJobWithItsFramesNamedAndTheFramesBeforeKept)
{
    // Frame 4 has no image, so the track from key 0 fails on reaching it; the exception names
    // frames 3 to 4, and frames 1 to 3 stay written.
    inputs.images.images.erase(4);
    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    try {
        runToEnd(*job);
        FAIL() << "the track went through";
    } catch (tracking::NotEnoughFeaturesException const& e) {
        EXPECT_EQ(e.fromFrame(), 3);
        EXPECT_EQ(e.toFrame(), 4);
    }
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    // A failed job throws the same exception type again on any further resume.
    EXPECT_THROW(job->resume(), tracking::NotEnoughFeaturesException);
    EXPECT_EQ(inputs.writtenFrames(), range(1, 3));
}

TEST_F(MienWatchJobs, AGeometryOfTwoMeshesOrNoneIsRefusedByTheFirstResumeAndBySingleFrames)
{
    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    // Adding mesh 113 to the host geometry gives two meshes. The loop runs twice to show that each
    // new job and each single-frame call refuses it again, and that nothing is written.
    wn::geo::Geo twoMeshes = inputs.clip.hostGeo();
    twoMeshes.addMesh(meshGeo(113).mesh(0));
    inputs.geo.setGeo(twoMeshes, 9);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto job = tracker->trackAsync(0, true, std::nullopt);
        try {
            job->resume();
            FAIL() << "a two-mesh geometry was tracked";
        } catch (wn::exceptions::MienWatchGeoInputException const& e) {
            EXPECT_STREQ(e.what(), "input face geometry should consist of a single mesh");
        }
        EXPECT_EQ(job->state(), ComputationState::FAILED);
        EXPECT_THROW(tracker->trackFrame(0, true, std::nullopt), wn::exceptions::MienWatchGeoInputException);
    }
    EXPECT_TRUE(inputs.writtenFrames().empty());

    // With the geometry input's hash cleared, both the job's first resume and trackFrame are
    // expected to throw AbsentGeoException.
    inputs.geo.hash.reset();
    const auto job = tracker->trackAsync(0, true, std::nullopt);
    EXPECT_THROW(job->resume(), wn::exceptions::AbsentGeoException);
    EXPECT_THROW(tracker->trackFrame(0, true, std::nullopt), wn::exceptions::AbsentGeoException);
}

TEST_F(MienWatchJobs, ARefinementJobRefinesTheIntervalAroundItsFrameOnTheTruth)
{
    const auto tracker = inputs.trackerWithTrueKeys({0, 11});
    // Refining around frame 5 writes nothing before the job runs, then finishes in one stage and
    // writes frames 0 through 10.
    const auto job = tracker->refineAsync(5, std::nullopt);
    EXPECT_TRUE(inputs.store->calls().empty());
    runToEnd(*job);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(job->totalStages(), 1u);
    EXPECT_EQ(inputs.writtenFrames(), range(0, 10));
    const TruthErrors errors = inputs.errors(*tracker, 1, 10);
    EXPECT_LE(errors.meanPixels, 2.0f) << errors;
}

} // namespace
