// Tracking and refinement of the rigid tracker as jobs and synchronous calls, over a small rendered
// clip of a turning box: what each resume does, what is written, cancellation and failures.
#include <gtest/gtest.h>

#include <limits>

#include "tracking/Exceptions.h"
#include "wn/Exceptions.h"
#include "wn/detail/tracker/MergeAndWrite.h"

#include "../support/BoxClipTracker.h"

namespace {

using enginetest::BoxClipInputs;
using wn::ComputationState;
using wn::FrameCounts;

using enginetest::smallClip;
using enginetest::smallFrames;

// Frames from first to last inclusive, stepping by step; a negative step counts down, so range(19,
// 11, -1) gives 19, 18, ..., 11, the order in which a backward track writes.
std::vector<int> range(int first, int last, int step = 1)
{
    std::vector<int> frames;
    for (int f = first; step > 0 ? f <= last : f >= last; f += step) {
        frames.push_back(f);
    }
    return frames;
}

// Each test gets a fresh fixture, so the recorded writes start empty. Every tracker that
// inputs.tracker builds shares the same store, so writtenFrames shows the writes of all of them
// together.
class TrackingCalls : public ::testing::Test {
protected:
    // The written frames stay within 3 px of the truth at the box's corners.
    void expectOnTruth(wn::detail::SolidWatchImpl const& tracker, std::vector<int> const& frames)
    {
        for (int frame : frames) {
            // Only the worst of the box's corners is compared, so a single corner more than 3 px
            // off fails the frame.
            EXPECT_LE(clip::boxCornerError(smallClip(), frame, tracker.modelMat(frame)).largest, 3.0f)
                << "frame " << frame;
        }
    }

    // The test reaches into these inputs to observe the store's writes, or to change the images
    // and geometry a tracker is given.
    BoxClipInputs inputs{smallClip(), smallFrames()};
};

TEST_F(TrackingCalls, ATrackJobTracksOneFramePerResumeUpToTheNextKeyframe)
{
    // Keyframes 10 and 20 bound the track. The job counts frames 10 to 19, which is 10 frames, and
    // writes only the nine frames strictly between the keyframes.
    const auto tracker = inputs.tracker({10, 20});
    // Creating the job runs nothing: it is RUNNING with no current frame, and nothing is written
    // until the first resume.
    const auto job = tracker->trackAsync(10, true, std::nullopt);
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    EXPECT_FALSE(job->currentFrame());
    EXPECT_TRUE(inputs.writtenFrames().empty());

    // The first resume settles on the start keyframe itself. It counts that frame as the first of
    // 10 but writes nothing for it.
    job->resume();
    EXPECT_EQ(job->currentFrame(), 10);
    EXPECT_EQ(job->finishedAndTotalFrames(), FrameCounts(1, 10));
    EXPECT_TRUE(inputs.writtenFrames().empty());
    // Each later resume tracks and writes one more frame, so after the i-th of them the writes are
    // 11 through 10 + i.
    for (int i = 1; i < 10; ++i) {
        job->resume();
        EXPECT_EQ(job->currentFrame(), 10 + i);
        EXPECT_EQ(inputs.writtenFrames(), range(11, 10 + i));
    }
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    // The eleventh resume writes nothing new; it only turns the job to SUCCESS with all 10 frames
    // finished.
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(job->finishedAndTotalFrames(), FrameCounts(10, 10));
    EXPECT_EQ(inputs.writtenFrames(), range(11, 19));
    expectOnTruth(*tracker, range(11, 19));
}

TEST_F(TrackingCalls, ABackwardTrackWritesTowardThePreviousKeyframe)
{
    const auto tracker = inputs.tracker({10, 20});
    // Starting at keyframe 20 and going backward, the job runs down toward keyframe 10: one resume
    // for the start, nine writes and one to finish make the 11 resumes.
    const auto job = tracker->trackAsync(20, false, std::nullopt);
    int resumes = 0;
    while (job->state() == ComputationState::RUNNING) {
        job->resume();
        ++resumes;
    }
    EXPECT_EQ(resumes, 11);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(inputs.writtenFrames(), range(19, 11, -1));
    expectOnTruth(*tracker, range(11, 19));
}

TEST_F(TrackingCalls, NothingToTrackEndsTheJobFailedAtItsFirstResume)
{
    struct Case {
        std::vector<int> keyframes;
        int start;
        bool forward;
    };
    // Keyframes 10 and 11 leave no frame between them in either direction. The other starts (29
    // forward, 0 backward, 45 and -3) are expected to find nothing either. In every case the
    // failure shows at the first resume, before any frame count is reported.
    for (Case const& c : std::vector<Case>{{{10, 11}, 10, true},
                                           {{10, 11}, 11, false},
                                           {{29}, 29, true},
                                           {{0}, 0, false},
                                           {{10}, 45, true},
                                           {{10}, -3, true}}) {
        const auto tracker = inputs.tracker(c.keyframes);
        const auto job = tracker->trackAsync(c.start, c.forward, std::nullopt);
        job->resume();
        EXPECT_EQ(job->state(), ComputationState::FAILED) << c.start;
        EXPECT_FALSE(job->finishedAndTotalFrames()) << c.start;
        EXPECT_TRUE(inputs.writtenFrames().empty()) << c.start;
    }
}

TEST_F(TrackingCalls, TrackFrameTracksOnlyTheNeighbouringFrame)
{
    const auto tracker = inputs.tracker({10, 12});
    // A single-frame call tracks from a keyframe to its neighbour in the given direction, writes
    // that frame and returns true, so 10 forward writes 11.
    EXPECT_TRUE(tracker->trackFrame(10, true, std::nullopt));
    EXPECT_EQ(inputs.writtenFrames(), std::vector<int>{11});
    // Clears the recorded writes, so the backward call's write of 11 is seen on its own.
    inputs.store->clearCalls();
    EXPECT_TRUE(tracker->trackFrame(12, false, std::nullopt));
    EXPECT_EQ(inputs.writtenFrames(), std::vector<int>{11});
    const auto tracker2 = inputs.tracker({10, 11});
    // With keyframes 10 and 11, the neighbour of 10 is itself a keyframe. Nothing is tracked and
    // the call returns false rather than throwing.
    EXPECT_FALSE(tracker2->trackFrame(10, true, std::nullopt));
    EXPECT_FALSE(tracker2->trackFrame(29, true, std::nullopt));
    EXPECT_TRUE(inputs.writtenFrames().empty());
}

TEST_F(TrackingCalls, CancellingEndsTheJobAtTheNextResumeAndKeepsTheTrackedFrames)
{
    const auto tracker = inputs.tracker({10, 20});
    const auto before = tracker->trackAsync(10, true, std::nullopt);
    // A cancel before the first resume makes that resume end the job FAILED without writing
    // anything.
    before->cancel();
    before->resume();
    EXPECT_EQ(before->state(), ComputationState::FAILED);
    EXPECT_TRUE(inputs.writtenFrames().empty());

    const auto job = tracker->trackAsync(10, true, std::nullopt);
    // Four resumes: the start frame, then the writes of 11, 12 and 13.
    for (int i = 0; i < 4; ++i) {
        job->resume();
    }
    // The cancel does not stop the job by itself; the next resume does, and the frames written
    // before it stay in the store.
    job->cancel();
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_EQ(inputs.writtenFrames(), range(11, 13));
    // Resuming a failed job writes nothing more.
    job->resume();
    EXPECT_EQ(inputs.writtenFrames(), range(11, 13));
}

TEST_F(TrackingCalls, DestroyingASuspendedJobTracksNoFurtherFrame)
{
    const auto tracker = inputs.tracker({10, 20});
    {
        // Two resumes write frame 11. The job then leaves scope while still running, and no
        // further frame appears.
        const auto job = tracker->trackAsync(10, true, std::nullopt);
        job->resume();
        job->resume();
    }
    EXPECT_EQ(inputs.writtenFrames(), std::vector<int>{11});
}

TEST_F(TrackingCalls, TwoJobsOfOneTrackerInterleaveTheirWrites)
{
    // Both jobs share one tracker and one store: the first tracks from 2 toward 6, the second from
    // 6 toward 10.
    const auto tracker = inputs.tracker({2, 6, 10});
    const auto first = tracker->trackAsync(2, true, std::nullopt);
    const auto second = tracker->trackAsync(6, true, std::nullopt);
    // Each job's first resume writes nothing. After that, each pair of resumes writes one frame
    // per job, which gives the order 3, 7, 4, 8, 5, 9.
    first->resume();
    second->resume();
    for (int i = 0; i < 3; ++i) {
        first->resume();
        second->resume();
    }
    EXPECT_EQ(inputs.writtenFrames(), (std::vector<int>{3, 7, 4, 8, 5, 9}));
}

TEST_F(TrackingCalls, ARefineAllJobRefinesEachIntervalAsAStage)
{
    const auto tracker = inputs.tracker({2, 7, 12});
    // Keyframes 2, 7 and 12 make two intervals, and each is a stage of 8 counted frames.
    const auto job = tracker->refineAllAsync(std::nullopt);
    job->resume();
    EXPECT_EQ(job->totalStages(), 2u);
    EXPECT_EQ(job->currentStage(), 0u);
    EXPECT_EQ(job->finishedAndTotalStageFrames(), FrameCounts(1, 8));
    int resumes = 1;
    while (job->state() == ComputationState::RUNNING) {
        // Through the eighth resume the first interval is still in progress, and nothing has
        // reached the store.
        if (resumes == 8) {
            EXPECT_TRUE(inputs.writtenFrames().empty()) << "an interval is written after both passes";
        }
        job->resume();
        ++resumes;
        // The ninth resume writes the first interval whole, keyframe 2 through 6 but not its
        // closing keyframe 7, and moves on to stage 1.
        if (resumes == 9) {
            EXPECT_EQ(job->currentStage(), 1u);
            EXPECT_EQ(inputs.writtenFrames(), range(2, 6));
        }
    }
    // One resume per counted frame of each stage, plus the first resume that announces the stages:
    // 2 x 8 + 1 = 17.
    EXPECT_EQ(resumes, 2 * 8 + 1);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(job->finishedAndTotalStageFrames(), FrameCounts(8, 8));
    // The second interval adds 7 through 11. The accuracy check also covers frame 12, which was
    // not written.
    EXPECT_EQ(inputs.writtenFrames(), range(2, 11));
    expectOnTruth(*tracker, range(2, 12));
}

TEST_F(TrackingCalls, ARefinementCancelledInItsSecondIntervalKeepsTheFirst)
{
    const auto tracker = inputs.tracker({2, 7, 12});
    // Refining at keyframe 7 runs as two stages: the interval ending at 7 and the one after it.
    const auto job = tracker->refineAsync(7, std::nullopt);
    for (int i = 0; i < 8 + 6; ++i) { // into the backward pass of the second interval
        job->resume();
    }
    EXPECT_EQ(job->currentStage(), 1u);
    EXPECT_EQ(job->currentFrame(), 11);
    job->cancel();
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    // Only the first interval, written when its stage ended, remains. The cancelled interval
    // leaves nothing, since an interval is stored only after both of its passes.
    EXPECT_EQ(inputs.writtenFrames(), range(2, 6));
}

TEST_F(TrackingCalls, RefineAllWithFewerThanTwoKeyframesAnnouncesNothing)
{
    // Neither an empty keyframe set nor a single keyframe gives an interval. The job fails at its
    // first resume without announcing a stage count.
    for (std::vector<int> const& keyframes : {std::vector<int>{}, std::vector<int>{5}}) {
        const auto tracker = inputs.tracker(keyframes);
        const auto job = tracker->refineAllAsync(std::nullopt);
        job->resume();
        EXPECT_EQ(job->state(), ComputationState::FAILED);
        EXPECT_FALSE(job->totalStages());
        EXPECT_TRUE(inputs.writtenFrames().empty());
    }
}

TEST_F(TrackingCalls, AnUndeliverableFrameFailsTheJobWithTheFramesBeforeItKept)
{
    // Removing image 13 leaves the tracker no picture for that frame, so tracking from 12 into 13
    // fails.
    inputs.images.images.erase(13);
    const auto tracker = inputs.tracker({10, 20});
    const auto job = tracker->trackAsync(10, true, std::nullopt);
    // The exception leaves through resume itself rather than only setting the state, so the loop
    // has to end by throwing.
    try {
        while (job->state() == ComputationState::RUNNING) {
            job->resume();
        }
        FAIL() << "the track went through";
    } catch (tracking::NotEnoughFeaturesException const& e) {
        EXPECT_EQ(e.fromFrame(), 12);
        EXPECT_EQ(e.toFrame(), 13);
    }
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    // A further resume of the failed job throws the same exception type again.
    EXPECT_THROW(job->resume(), tracking::NotEnoughFeaturesException);
    // Frames 11 and 12, tracked before the failure, stay written.
    EXPECT_EQ(inputs.writtenFrames(), range(11, 12));
}

TEST_F(TrackingCalls, AGeometryWithoutPointsIsRefusedBeforeAnyRun)
{
    // The tracker is built before the geometry is changed, so the check happens when a run starts,
    // not when the tracker is built.
    const auto tracker = inputs.tracker({10, 20});
    // Two ways of lacking points: no geometry hash at all, or an empty geometry set together with
    // a hash.
    for (bool absent : {true, false}) {
        if (absent) {
            inputs.geo.hash.reset();
        } else {
            inputs.geo.setGeo(wn::geo::Geo(), 77);
        }
        const auto job = tracker->trackAsync(10, true, std::nullopt);
        try {
            // The first resume throws before any frame is counted, and afterwards the job is
            // FAILED.
            job->resume();
            FAIL() << "no exception";
        } catch (wn::exceptions::AbsentGeoException const& e) {
            EXPECT_STREQ(e.what(), "the operation requires geo");
        }
        EXPECT_EQ(job->state(), ComputationState::FAILED);
        EXPECT_FALSE(job->finishedAndTotalFrames());
        // The synchronous single-frame call refuses in the same way.
        EXPECT_THROW(tracker->trackFrame(10, true, std::nullopt), wn::exceptions::AbsentGeoException);
    }
}

} // namespace
