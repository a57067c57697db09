// Tracking, pin fitting and jobs through the tracker facade on the real core, over a small rendered
// clip of a turning box with known poses: what the storage records, how jobs end, where their
// failures surface and when they are deleted.
#include "corvane/wn.h"
#include "corvane/wn/Computation.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/SolidWatch.h"
#include "support/ClipMatrices.h"
#include "support/TrackerHost.h"

#include "clip/Scene.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core/ocl.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace binding_test;

const clip::Scene& boxClip()
{
    // Built on first use and kept for the whole process, so every test and frame renders from the
    // same scene.
    static const clip::Scene scene = clip::turningBoxClip(640, 360, 10, 5u);
    return scene;
}

// Largest distance in pixels between the box's corners under `model` and where the clip shows them.
float cornerError(int frame, const math::Mat4F& model)
{
    return clip::boxCornerError(boxClip(), frame, toGlm(model)).largest;
}

std::vector<int> range(int first, int last, int step = 1)
{
    std::vector<int> frames;
    // Both ends are included: range(3, 5) gives 3, 4, 5 and range(5, 3, -1) gives 5, 4, 3; last
    // must be reachable from first in steps of step, or the loop never stops.
    for (int f = first; f != last + step; f += step) {
        frames.push_back(f);
    }
    return frames;
}

// The three ways to start a job over keyframes 2 and 6.
using Start = std::function<std::unique_ptr<Computation>(SolidWatchImpl&, const std::optional<path::Path>&)>;

struct Starter {
    const char* name;
    Start start;
};

std::vector<Starter> starters()
{
    // trackAsync starts forward at keyframe 2, refineAsync works on frame 4 between the keyframes,
    // and refineAllAsync takes no frame; each is boxed as a Computation so the tests drive them
    // alike.
    return {
        {"trackAsync",
         [](SolidWatchImpl& t, const std::optional<path::Path>& analysis) {
             return std::make_unique<TrackerComputation>(t.trackAsync(utils::Frame{2}, Direction::FORWARD, analysis));
         }},
        {"refineAsync",
         [](SolidWatchImpl& t, const std::optional<path::Path>& analysis) {
             return std::make_unique<RefineComputation>(t.refineAsync(utils::Frame{4}, analysis));
         }},
        {"refineAllAsync",
         [](SolidWatchImpl& t, const std::optional<path::Path>& analysis) {
             return std::make_unique<RefineComputation>(t.refineAllAsync(analysis));
         }},
    };
}

class SolidWatchJobsTest : public BindingLogTest, protected TrackerHostInputs {
protected:
    void SetUp() override
    {
        BindingLogTest::SetUp();
        // Turns off OpenCV's OpenCL use for the tracking work these tests run.
        cv::ocl::setUseOpenCL(false);
        const clip::Camera& clipCamera = boxClip().camera();
        // The camera input takes its size, projection and view from the clip, and the image input
        // covers every clip frame, each rendered on demand.
        camera->size = {static_cast<std::int32_t>(clipCamera.width), static_cast<std::int32_t>(clipCamera.height)};
        camera->projectionMatrix = toMat4F(clipCamera.projection);
        camera->viewMatrix = toMat4F(clipCamera.view);
        images->first = utils::Frame{0};
        images->last = utils::Frame{boxClip().frameCount() - 1};
        images->render = [this](int frame) { return frameImage(frame); };
    }
    void TearDown() override
    {
        // Ending owner releases the facade and any jobs before the check that no core failure is
        // pending.
        if (!owner.lifetime().isTerminated()) {
            owner.terminate();
        }
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "no core failure left pending";
        BindingLogTest::TearDown();
    }

    wn_img3f* frameImage(int frame)
    {
        // Each frame is rendered once and kept in frames, so the buffer handed to the core stays
        // alive for the fixture's life and repeated requests don't render again.
        auto rendered = frames.find(frame);
        if (rendered == frames.end()) {
            rendered = frames.emplace(frame, boxClip().render(frame)).first;
        }
        const cv::Mat_<cv::Vec3f>& image = rendered->second;
        // The image is cols wide and rows high, and its float triples are read in place as wn_vec3
        // values.
        return wn_img3f_from_data(static_cast<std::size_t>(image.cols), static_cast<std::size_t>(image.rows),
                                  reinterpret_cast<const wn_vec3*>(image.ptr<float>()));
    }

    // The facade with keyframes at the true poses of `keyframes`; the storage's record starts after them.
    SolidWatchImpl& tracker(const std::vector<int>& keyframes)
    {
        // Each call makes a new facade in place of the previous one, so every case in a loop
        // starts from the same keyframes.
        made = std::make_unique<SolidWatchImpl>(geo, camera, images, masks, storage, owner.lifetime());
        for (int keyframe : keyframes) {
            made->setKeyframe(utils::Frame{keyframe}, toMat4F(boxClip().model(keyframe)));
        }
        // Clearing the record here keeps the keyframe writes out of writtenFrames.
        storage->calls.clear();
        return *made;
    }

    // The frames whose model was written, in order.
    std::vector<int> writtenFrames() const
    {
        std::vector<int> written;
        for (const std::string& call : storage->calls) {
            if (call.rfind("setModelMatAt(", 0) == 0) {
                // The prefix setModelMatAt( is 14 characters long and stoi stops at the comma, so
                // setModelMatAt(3, m) yields 3.
                written.push_back(std::stoi(call.substr(14)));
            }
        }
        return written;
    }

    void expectOnTruth(SolidWatchImpl& t, const std::vector<int>& frames)
    {
        for (int frame : frames) {
            // Three pixels is the tolerance for a tracked pose.
            EXPECT_LE(cornerError(frame, t.modelMat(utils::Frame{frame})), 3.0f) << "frame " << frame;
        }
    }

    utils::LifetimeDefinition owner;
    std::map<int, cv::Mat_<cv::Vec3f>> frames;
    std::unique_ptr<SolidWatchImpl> made;
};

TEST_F(SolidWatchJobsTest, ATrackJobRunsOnlyWhenResumedAndTracksInItsDirectionUpToTheKeyframe)
{
    struct Case {
        int start;
        Direction direction;
        std::vector<int> written;
    };
    // Forward from keyframe 2 writes 3, 4, 5; backward from keyframe 6 writes 5, 4, 3; neither
    // case overwrites the keyframe at the other end.
    for (const Case& c : {Case{2, Direction::FORWARD, range(3, 5)}, Case{6, Direction::BACKWARD, range(5, 3, -1)}}) {
        SCOPED_TRACE(toString(c.direction));
        SolidWatchImpl& t = tracker({2, 6});
        TrackerComputation job = t.trackAsync(utils::Frame{c.start}, c.direction, std::nullopt);
        EXPECT_EQ(job.state(), ComputationState::RUNNING);
        // Starting a job does no work; storage calls only appear once it is resumed.
        EXPECT_TRUE(storage->calls.empty()) << "nothing runs before the first resume";

        job.resume();
        // After the first resume the job reports the start frame itself, read through the C handle
        // rather than through the facade.
        const wn_optional_wn_frame_t current = wn_TrackerComputation_currentFrame(job.handle().resource());
        EXPECT_TRUE(current.hasValue && current.value == c.start) << "the handle reads the job's progress";
        int resumes = 1;
        while (job.state() == ComputationState::RUNNING && resumes < 100) {
            job.resume();
            ++resumes;
        }
        EXPECT_EQ(job.state(), ComputationState::SUCCESS);
        // Frames 2 through 6, in either direction, make five reports, so the fifth resume ends the
        // job; the limit of 100 only bounds a job that never ends.
        EXPECT_EQ(resumes, 5) << "one report per frame from the start up to the keyframe";
        EXPECT_EQ(writtenFrames(), c.written);
        expectOnTruth(t, c.written);
    }
}

TEST_F(SolidWatchJobsTest, ACancelledJobEndsAtTheNextResumeAndKeepsWhatItWrote)
{
    for (const Starter& starter : starters()) {
        SCOPED_TRACE(starter.name);
        SolidWatchImpl& t = tracker({2, 6});
        const std::unique_ptr<Computation> job = starter.start(t, std::nullopt);
        job->resume();
        job->resume();
        ASSERT_EQ(job->state(), ComputationState::RUNNING);
        const std::vector<int> before = writtenFrames();

        // Cancel only records the request; the job sees it at its next resume and ends there as
        // FAILED, without writing another frame.
        job->cancel();
        EXPECT_EQ(job->state(), ComputationState::RUNNING) << "the request waits for the job";
        job->resume();
        EXPECT_EQ(job->state(), ComputationState::FAILED);
        EXPECT_EQ(writtenFrames(), before);
    }
}

TEST_F(SolidWatchJobsTest, AFailureInsideAJobIsRaisedByTheResumeThatMeetsIt)
{
    // The folder exists but the analysis file in it never does, so opening that file must fail.
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "binding-jobs";
    std::filesystem::create_directories(folder);
    const path::Path missing = path::toPath((folder / "missing.analysis").string());
    for (const Starter& starter : starters()) {
        SCOPED_TRACE(starter.name);
        SolidWatchImpl& t = tracker({2, 6});
        // The path is only stored when the job starts; the failure surfaces from the first resume
        // as a PrecalcOpenFileException.
        const std::unique_ptr<Computation> job = starter.start(t, missing);
        EXPECT_EQ(job->state(), ComputationState::RUNNING) << "the start opens nothing";
        try {
            job->resume();
            ADD_FAILURE() << "the missing analysis file went unnoticed";
        } catch (const PrecalcOpenFileException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Open Analysis File Error: ", 0), 0u) << e.what();
        }
        // The job that threw is left FAILED and has written no frame.
        EXPECT_EQ(job->state(), ComputationState::FAILED);
        EXPECT_TRUE(writtenFrames().empty());
    }
}

TEST_F(SolidWatchJobsTest, EndingTheLifetimeDeletesARunningJobBeforeTheTrackerAndReleasesItsHandle)
{
    SolidWatchImpl& t = tracker({2, 6});
    std::optional<TrackerComputation> job;
    bool jobDeletedFirst = false;
    bool trackerStillThere = false;
    // Deferred between the tracker and the job, so it runs between their releases.
    owner.lifetime().defer([&] {
        jobDeletedFirst = job->handle().isReleased();
        trackerStillThere = !t.handle().isReleased();
    });
    // The job and the refinement are created after the deferral, so the lifetime releases them
    // before the deferral runs, and releases the tracker, made earlier, after it.
    job.emplace(t.trackAsync(utils::Frame{2}, Direction::FORWARD, std::nullopt));
    RefineComputation refinement = t.refineAllAsync(std::nullopt);
    // Two resumes leave the job mid-track with some frames written.
    job->resume();
    job->resume();
    ASSERT_EQ(job->state(), ComputationState::RUNNING);
    const std::vector<int> writtenBefore = writtenFrames();

    owner.terminate();
    EXPECT_TRUE(jobDeletedFirst);
    EXPECT_TRUE(trackerStillThere);
    EXPECT_TRUE(refinement.handle().isReleased());
    // Ending the lifetime deleted the running job rather than letting it finish.
    EXPECT_EQ(writtenFrames(), writtenBefore) << "no further frame was tracked";

    // A released handle fails before the core could see a deleted job.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"state", [&] { job->state(); }},
        {"cancel", [&] { job->cancel(); }},
        {"resume", [&] { job->resume(); }},
        {"refine state", [&] { refinement.state(); }},
        {"refine resume", [&] { refinement.resume(); }},
        {"trackAsync", [&] { t.trackAsync(utils::Frame{2}, Direction::FORWARD, std::nullopt); }},
        {"refineAsync", [&] { t.refineAsync(utils::Frame{4}, std::nullopt); }},
        {"trackFrame", [&] { t.trackFrame(utils::Frame{2}, Direction::FORWARD, std::nullopt); }},
        {"solveForCurrentPins", [&] { t.solveForCurrentPins(utils::Frame{2}, false); }},
    };
    for (const auto& [name, operation] : operations) {
        expectReleased(operation, name);
    }
}

TEST_F(SolidWatchJobsTest, TrackingOneFrameIsTrueOnlyWhenAFrameWasTracked)
{
    struct Case {
        int from;
        Direction direction;
        bool tracked;
        std::vector<int> written;
    };
    // The keyframes are 0, 2, 6 and 9, so from 2 one frame each way is free (3 or 1); from 5
    // forward the next frame is keyframe 6, from 0 backward there is no earlier frame, and from 9
    // forward nothing is tracked either.
    for (const Case& c : {Case{2, Direction::FORWARD, true, {3}}, Case{2, Direction::BACKWARD, true, {1}},
                          Case{5, Direction::FORWARD, false, {}}, Case{0, Direction::BACKWARD, false, {}},
                          Case{9, Direction::FORWARD, false, {}}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + toString(c.direction));
        SolidWatchImpl& t = tracker({0, 2, 6, 9});
        EXPECT_EQ(t.trackFrame(utils::Frame{c.from}, c.direction, std::nullopt), c.tracked);
        EXPECT_EQ(writtenFrames(), c.written);
        expectOnTruth(t, c.written);
    }
}

TEST_F(SolidWatchJobsTest, SolvingForPinsFindsThePoseThePinsShow)
{
    SolidWatchImpl& t = tracker({});
    const clip::Scene& scene = boxClip();
    // A pose shifted by a small translation from frame 0's true pose serves as the starting guess.
    const glm::mat4 rough = glm::translate(glm::mat4(1.0f), glm::vec3(0.05f, -0.04f, 0.2f)) * scene.model(0);
    t.setDefaultModelMat(toMat4F(rough));
    const glm::mat4 projection = scene.camera().projection * scene.camera().view;
    std::uint64_t pins = 0;
    for (float x : {-0.3f, 0.0f, 0.3f}) {
        for (float y : {-0.3f, 0.0f, 0.3f}) {
            for (int axis = 0; axis < 3; ++axis) {
                for (float side : {-0.5f, 0.5f}) {
                    // The points form a 3 by 3 grid, each pushed to -0.5 and then 0.5 along one
                    // axis in turn, giving up to 54 candidates; hidden ones are skipped.
                    glm::vec3 point{x, y, x * y};
                    point[axis] = side;
                    if (!scene.isVisible(point, 0)) {
                        continue;
                    }
                    // Where the rough pose puts the point, after the perspective divide; the pin
                    // is added there so that it lands on the surface the tracker sees.
                    const glm::vec4 shown = projection * rough * glm::vec4(point, 1.0f);
                    if (!t.addPin(utils::Frame{0}, math::Vec2F{shown.x / shown.w, shown.y / shown.w})) {
                        continue;
                    }
                    const glm::vec2 seen = scene.project(point, 0);
                    // The pin is then dragged to where the clip truly shows the point; pins counts
                    // only the pins that were added and serves as each one's index.
                    t.movePin(utils::Frame{0}, pins++, math::Vec2F{seen.x, seen.y});
                }
            }
        }
    }
    // At least six pins and a start more than 10 px off, so the later 0.5 px bound can only be met
    // by solving.
    ASSERT_GE(pins, 6u);
    ASSERT_GT(cornerError(0, t.modelMat(utils::Frame{0})), 10.0f);

    t.solveForCurrentPins(utils::Frame{0}, false);
    EXPECT_LE(cornerError(0, t.modelMat(utils::Frame{0})), 0.5f);

    // Frame 1 is no keyframe; estimating the focal length needs a mode other than CAMERA.
    for (const auto& [frame, estimate] : {std::pair{1, false}, std::pair{0, true}}) {
        try {
            t.solveForCurrentPins(utils::Frame{frame}, estimate);
            ADD_FAILURE() << "frame " << frame << " solved";
        } catch (const UknownExcpetion& e) {
            // The core's refusal arrives as UknownExcpetion, and its text names the operation.
            EXPECT_NE(std::string(e.what()).find("solveForCurrentPins"), std::string::npos) << e.what();
        }
    }
}

} // namespace
