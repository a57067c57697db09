// Resumable jobs over job functions that report like the tracker driver: one resume per report,
// cancellation, exceptions and destruction.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "wn/detail/Computation.h"

namespace wn::detail {
namespace {

// Reports frames start … start + total − 1 as a track of `total` reports would, recording what it
// did; returns true when it went through.
struct FakeTrack {
    // Frames reported run from start to start + total − 1, so the defaults give frames 10 to 49.
    int start = 10;
    unsigned long total = 40;
    // Holds frame + 1 for each report that came back without abort, so after frames 10 and 11
    // finish it holds {11, 12}. A frame cut off by an abort leaves no entry.
    std::vector<int> done;
    // Set when the job function starts, so a test can tell that building a job did not yet run it.
    bool setUp = false;

    // Announces the total first and then reports each frame, returning false the moment a report
    // answers with abort.
    bool operator()(wn::TrackerProgressCallback const& callback)
    {
        setUp = true;
        callback.setTotalFrames(total);
        for (unsigned long i = 0; i < total; ++i) {
            // The tests show the job suspending inside this report: the frame counts as reported
            // at once, but it is recorded only after the next resume returns here.
            if (callback.setProgressAndCheckAbort(start + int(i))) {
                return false;
            }
            done.push_back(start + int(i) + 1);
        }
        return true;
    }
};

// The lambda captures track by reference, so track has to outlive the returned job.
std::shared_ptr<wn::TrackerComputation> jobOver(FakeTrack& track)
{
    return std::make_shared<TrackerComputation>([&track](wn::TrackerProgressCallback const& c) { return track(c); });
}

TEST(TrackerJob, ANewJobIsRunningAndHasRunNothing)
{
    FakeTrack track;
    const auto job = jobOver(track);
    // Before any resume the job reads RUNNING, its frame queries are all empty, and the job
    // function has not been entered.
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    EXPECT_FALSE(job->currentFrame());
    EXPECT_FALSE(job->finishedAndTotalFrames());
    EXPECT_FALSE(job->finishedFrames());
    EXPECT_FALSE(job->totalFrames());
    EXPECT_FALSE(track.setUp);
}

TEST(TrackerJob, EachResumeAdvancesOneReportAndTheLastEndsTheJob)
{
    FakeTrack track;
    const auto job = jobOver(track);
    // The first resume runs up to the first report: frame 10 counts as finished (1 of 40) but
    // nothing is recorded yet.
    job->resume();
    EXPECT_EQ(job->currentFrame(), 10);
    EXPECT_EQ(job->finishedAndTotalFrames(), FrameCounts(1, 40));
    EXPECT_TRUE(track.done.empty());
    // Resume i returns from the report of frame 9 + i, records it and stops at frame 10 + i, so
    // for i = 5 the frame is 15, six frames count as finished and five are recorded.
    for (int i = 1; i < 40; ++i) {
        job->resume();
        EXPECT_EQ(job->currentFrame(), 10 + i);
        EXPECT_EQ(job->finishedFrames(), std::uint64_t(i + 1));
        EXPECT_EQ(job->totalFrames(), 40u);
        EXPECT_EQ(track.done.size(), std::size_t(i));
        EXPECT_EQ(job->state(), ComputationState::RUNNING);
    }
    // Resume 41, one more than the report count, returns from the last report and the function
    // returns true, giving SUCCESS with 40 of 40.
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(job->finishedAndTotalFrames(), FrameCounts(40, 40));
    job->resume(); // after the end: returns at once
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(track.done.size(), 40u);
}

TEST(TrackerJob, NothingToDoEndsFailedAtTheFirstResume)
{
    // A function that returns false without any report ends FAILED, and the frame counts stay
    // empty.
    auto job = std::make_shared<TrackerComputation>([](wn::TrackerProgressCallback const&) { return false; });
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_FALSE(job->finishedAndTotalFrames());
}

TEST(TrackerJob, CancelBeforeTheFirstResumeEndsItFailedWithNothingDone)
{
    FakeTrack track;
    const auto job = jobOver(track);
    // Cancelling only marks the job; the state changes at the next resume.
    job->cancel();
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_TRUE(track.done.empty());
}

TEST(TrackerJob, CancelLaterEndsItAtTheNextResumeAndKeepsWhatWasDone)
{
    FakeTrack track;
    const auto job = jobOver(track);
    // Five resumes leave frames 10 to 13 recorded as 11 to 14, with the job waiting at the report
    // of frame 14.
    for (int i = 0; i < 5; ++i) {
        job->resume();
    }
    job->cancel();
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    // The pending report answers with abort, FakeTrack returns false before recording frame 14,
    // and the job ends FAILED.
    job->resume();
    EXPECT_EQ(job->state(), ComputationState::FAILED);
    EXPECT_EQ(track.done, (std::vector<int>{11, 12, 13, 14}));
}

TEST(TrackerJob, AnExceptionComesOutOfItsResumeAndEveryLaterOne)
{
    struct Thrown {}; // outside the std::exception family: still captured
    // Kind 0 throws a std::runtime_error and kind 1 throws the local Thrown type.
    for (int kind = 0; kind < 2; ++kind) {
        auto job = std::make_shared<TrackerComputation>([kind](wn::TrackerProgressCallback const& callback) -> bool {
            callback.setTotalFrames(3);
            // The job suspends here, so the first resume returns normally and the throw happens
            // during the second one.
            callback.setProgressAndCheckAbort(1);
            if (kind == 0) {
                throw std::runtime_error("frame 2 failed");
            }
            throw Thrown{};
        });
        job->resume();
        if (kind == 0) {
            // The inner catch checks that the message came through unchanged, then rethrows so
            // EXPECT_THROW still sees the exception type.
            EXPECT_THROW(
                {
                    try {
                        job->resume();
                    } catch (std::runtime_error const& e) {
                        EXPECT_STREQ(e.what(), "frame 2 failed");
                        throw;
                    }
                },
                std::runtime_error);
            // The job has ended, yet each later resume throws the same exception type again.
            EXPECT_THROW(job->resume(), std::runtime_error);
        } else {
            EXPECT_THROW(job->resume(), Thrown);
            EXPECT_THROW(job->resume(), Thrown);
        }
        EXPECT_EQ(job->state(), ComputationState::FAILED);
    }
}

TEST(TrackerJob, AResumeFromInsideTheJobIsRefusedWithoutEndingIt)
{
    // Declared before it is assigned so the lambda can capture it by reference and call resume on
    // its own job.
    std::shared_ptr<wn::TrackerComputation> job;
    bool refused = false;
    job = std::make_shared<TrackerComputation>([&](wn::TrackerProgressCallback const& callback) {
        try {
            // A resume made from inside the running job throws std::logic_error; the test expects
            // the job to carry on afterwards.
            job->resume();
        } catch (std::logic_error const&) {
            refused = true;
        }
        callback.setTotalFrames(1);
        return !callback.setProgressAndCheckAbort(0);
    });
    // The first resume meets the refused inner call, then suspends at the report of frame 0, so
    // the state stays RUNNING and the second resume finishes with SUCCESS.
    job->resume();
    EXPECT_TRUE(refused);
    EXPECT_EQ(job->state(), ComputationState::RUNNING);
    EXPECT_NO_THROW(job->resume());
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
}

TEST(TrackerJob, DestroyingASuspendedJobCancelsItAndRunsItToItsEnd)
{
    FakeTrack track;
    bool unwound = false;
    {
        // Two resumes leave this job suspended at frame 11, with only frame 10 recorded.
        auto job = std::make_shared<TrackerComputation>([&](wn::TrackerProgressCallback const& callback) {
            const bool result = track(callback);
            unwound = true; // reached by returning, not by unwinding
            return result;
        });
        job->resume();
        job->resume();
    }
    // Leaving the scope cancels the suspended job: its pending report answers with abort, track
    // returns false, and the lambda finishes by a normal return, so done keeps only {11}.
    EXPECT_TRUE(unwound);
    EXPECT_EQ(track.done, (std::vector<int>{11}));
}

TEST(TrackerJob, DestroyingAJobNeverResumedRunsNothing)
{
    bool ran = false;
    {
        // A job that is never resumed is destroyed without its function ever being called.
        const TrackerComputation job([&](wn::TrackerProgressCallback const&) {
            ran = true;
            return true;
        });
    }
    EXPECT_FALSE(ran);
}

TEST(TrackerJob, DestroyingAJobThatThrowsOnItsWayOutLetsNothingEscape)
{
    auto job = std::make_shared<TrackerComputation>([](wn::TrackerProgressCallback const& callback) -> bool {
        callback.setTotalFrames(2);
        callback.setProgressAndCheckAbort(0);
        throw std::runtime_error("cancelled badly");
    });
    // One resume leaves the job suspended at frame 0, so the reset has to run the job to the
    // throw; the test expects nothing to come out of reset.
    job->resume();
    EXPECT_NO_THROW(job.reset());
}

TEST(RefineJob, StagesAndTheirFrameCounts)
{
    std::vector<std::uint64_t> stagesSeen;
    // Stage s reports frames s·40 + i for i from 0 to 77, and each stage announces its own count
    // of 78.
    auto job = std::make_shared<RefineComputation>([&](wn::RefineProgressCallback const& callback) {
        callback.setTotalStages(2);
        for (int stage = 0; stage < 2; ++stage) {
            callback.setProgressStage(78);
            for (int i = 0; i < 78; ++i) {
                if (callback.setProgressAndCheckAbort(stage * 40 + i)) {
                    return false;
                }
            }
        }
        return true;
    });
    // The stage queries are empty until the first resume.
    EXPECT_FALSE(job->currentStage());
    EXPECT_FALSE(job->totalStages());
    // The first resume stops at the first report of stage 0, which counts as 1 of 78.
    job->resume();
    EXPECT_EQ(job->totalStages(), 2u);
    EXPECT_EQ(job->currentStage(), 0u);
    EXPECT_EQ(job->finishedAndTotalStageFrames(), FrameCounts(1, 78));
    EXPECT_EQ(job->currentFrame(), 0);
    int resumes = 1;
    while (job->state() == ComputationState::RUNNING) {
        // The first report of stage 1 is frame 1·40 + 0 = 40, and the stage frame count starts
        // again at 1 of 78.
        if (job->currentStage() == 1u && job->finishedStageFrames() == 1u) {
            EXPECT_EQ(job->totalStageFrames(), 78u);
            EXPECT_EQ(job->currentFrame(), 40);
        }
        job->resume();
        ++resumes;
    }
    // One resume for each of the 2 × 78 reports, plus the final resume that returns, gives 157.
    EXPECT_EQ(resumes, 2 * 78 + 1);
    EXPECT_EQ(job->state(), ComputationState::SUCCESS);
    EXPECT_EQ(job->currentStage(), 1u);
    EXPECT_EQ(job->finishedAndTotalStageFrames(), FrameCounts(78, 78));
}

} // namespace
} // namespace wn::detail
