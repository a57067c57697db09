// Tracking and refinement through the C interface, over a small rendered clip of a turning box: what
// each resume reports and writes, cancellation, failures as last errors (analysis files included),
// pin fitting, and jobs whose tracker was deleted first.
#include "support/ClipHost.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace capi_test;

namespace {

// Turns the library's job calls into checkable outcomes: each test builds trackers on a per-test
// ClipHost over one shared rendered clip, starts a tracking or refinement job, drives it with
// explicit resumes, and checks its state, progress queries, the frames the host was asked to store
// and the last error. Helpers turn the C optional structs into std::optional for comparison and
// rebuild the library's argument-check messages. Host callbacks are swapped per test to throw,
// change image size, record threads or call back into the library. Every test deletes jobs and
// trackers it made, in the order that case is about.
clip::Scene const& boxClip()
{
    static const clip::Scene scene = clip::turningBoxClip(640, 360, 30, 5u);
    return scene;
}

// Both ends are included and the result is empty when first > last; range(11, 19) gives the nine
// frames 11 through 19.
std::vector<wn_frame_t> range(wn_frame_t first, wn_frame_t last)
{
    std::vector<wn_frame_t> frames;
    for (wn_frame_t f = first; f <= last; ++f)
        frames.push_back(f);
    return frames;
}

// When hasValue is false the value field is ignored, so the job queries can be compared with
// std::nullopt as well as with a number.
std::optional<size_t> value(wn_optional_size_t o)
{
    return o.hasValue ? std::optional<size_t>(o.value) : std::nullopt;
}

std::optional<wn_frame_t> value(wn_optional_wn_frame_t o)
{
    return o.hasValue ? std::optional<wn_frame_t>(o.value) : std::nullopt;
}

std::string invalidArguments(const char* function, int line, const char* condition)
{
    return std::string("Invalid arguments in function \"") + function + "\" in line " + std::to_string(line) + ". (" +
        condition + ") is false";
}

// Resumes until the job leaves RUNNING; the number of resumes.
int runToEnd(wn_TrackerComputation* job)
{
    int resumes = 0;
    // The cap of 1000 keeps a job that never leaves RUNNING from hanging the test; a job already
    // ended gives 0.
    while (wn_TrackerComputation_state(job) == wn_ComputationState_RUNNING && resumes < 1000) {
        wn_TrackerComputation_resume(job);
        ++resumes;
    }
    return resumes;
}

class Jobs : public ::testing::Test {
protected:
    // Drains any last error left on this thread, so each test's first takeLastError sees only what
    // that test caused.
    void SetUp() override { takeLastError(); }

    // Every frame within 3 px of the truth at the box's corners.
    void expectOnTruth(wn_SolidWatch* tracker, std::vector<wn_frame_t> const& frames)
    {
        // The frame number is streamed into the failure message so each frame off the truth is
        // named.
        for (wn_frame_t frame : frames)
            EXPECT_LE(cornerError(boxClip(), frame, wn_SolidWatch_modelMat(tracker, frame)), 3.0f) << "frame " << frame;
    }

    // gtest builds a new fixture per test, so each test starts with no recorded storage calls or
    // handed-out images.
    ClipHost host{boxClip()};
};

TEST_F(Jobs, ATrackJobReportsOneFramePerResumeAndWritesUpToTheNextKeyframe)
{
    // Keyframes 10 and 20, tracked forward from 10: frames 11 to 19 lie between them.
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_RUNNING);
    // Before the first resume the job has not looked at its keyframes, so neither total nor
    // current frame is known.
    EXPECT_EQ(value(wn_TrackerComputation_totalFrames(job)), std::nullopt);
    EXPECT_EQ(value(wn_TrackerComputation_currentFrame(job)), std::nullopt);
    EXPECT_TRUE(host.storage.calls.empty()) << "nothing runs before the first resume";
    EXPECT_TRUE(host.images.handedOut.empty());

    // The first resume handles the start frame 10: total becomes 10, one frame is finished, but
    // nothing is written since 10 is a keyframe.
    wn_TrackerComputation_resume(job);
    EXPECT_EQ(value(wn_TrackerComputation_totalFrames(job)), 10u);
    EXPECT_EQ(value(wn_TrackerComputation_currentFrame(job)), 10);
    EXPECT_EQ(value(wn_TrackerComputation_finishedFrames(job)), 1u);
    EXPECT_TRUE(host.writtenFrames().empty());
    // The first, manual resume is added to runToEnd's count; one resume per frame from 10 to 19
    // plus the one that ends the job gives 11.
    const int resumes = 1 + runToEnd(job);

    EXPECT_EQ(resumes, 11);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_SUCCESS);
    EXPECT_EQ(value(wn_TrackerComputation_finishedFrames(job)), 10u);
    EXPECT_EQ(value(wn_TrackerComputation_totalFrames(job)), 10u);
    // Only the inner frames are written; neither keyframe 10 nor keyframe 20 is stored.
    EXPECT_EQ(host.writtenFrames(), range(11, 19));
    expectOnTruth(tracker, range(11, 19));
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Resuming an ended job does nothing more.
    wn_TrackerComputation_resume(job);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_SUCCESS);
    EXPECT_EQ(host.writtenFrames(), range(11, 19));
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // The job goes before its tracker here; the later deletion test covers the other order.
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
}

TEST_F(Jobs, NothingToTrackEndsTheJobFailedAtItsFirstResume)
{
    struct Case {
        std::vector<wn_frame_t> keyframes;
        wn_frame_t start;
        wn_bool forward;
    };
    // Each case leaves no frame to track: in the first two the neighbour in the chosen direction
    // is itself a keyframe, in the last two the start is frame 29 going forward or frame 0 going
    // backward.
    for (Case const& c : {Case{{10, 11}, 10, 1}, Case{{10, 11}, 11, 0}, Case{{29}, 29, 1}, Case{{0}, 0, 0}}) {
        wn_SolidWatch* tracker = host.tracker(c.keyframes);
        wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, c.start, c.forward, nullptr);
        wn_TrackerComputation_resume(job);
        EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED) << c.start;
        EXPECT_EQ(value(wn_TrackerComputation_totalFrames(job)), std::nullopt) << c.start;
        EXPECT_EQ(value(wn_TrackerComputation_finishedFrames(job)), std::nullopt) << c.start;
        // Having nothing to track fails the job without setting a last error.
        EXPECT_EQ(takeLastError(), NO_ERROR) << c.start;
        wn_TrackerComputation_delete(job);

        // The single-frame call answers the same way.
        EXPECT_EQ(wn_SolidWatch_trackFrame(tracker, c.start, c.forward, nullptr), 0) << c.start;
        EXPECT_TRUE(host.writtenFrames().empty()) << c.start;
        wn_SolidWatch_delete(tracker);
    }
}

TEST_F(Jobs, TrackFrameTracksExactlyTheNeighbouringFrame)
{
    wn_SolidWatch* tracker = host.tracker({10, 13});
    // Forward from keyframe 10 tracks only 11 and backward from keyframe 13 only 12, so the two
    // calls fill the gap between the keys.
    EXPECT_EQ(wn_SolidWatch_trackFrame(tracker, 10, 1, nullptr), 1);
    EXPECT_EQ(wn_SolidWatch_trackFrame(tracker, 13, 0, nullptr), 1);
    EXPECT_EQ(host.writtenFrames(), (std::vector<wn_frame_t>{11, 12}));
    expectOnTruth(tracker, {11, 12});
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(tracker);
}

TEST_F(Jobs, CancellingEndsTheJobFailedAndKeepsWhatWasTracked)
{
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* early = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    // Cancelling before any resume still leaves the job RUNNING until a resume; that first resume
    // ends it without handling a frame.
    wn_TrackerComputation_cancel(early);
    wn_TrackerComputation_resume(early);
    EXPECT_EQ(wn_TrackerComputation_state(early), wn_ComputationState_FAILED);
    EXPECT_TRUE(host.writtenFrames().empty()) << "not one frame is tracked";
    wn_TrackerComputation_delete(early);

    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    // Four resumes: the first handles keyframe 10, the next three write 11, 12 and 13.
    for (int i = 0; i < 4; ++i)
        wn_TrackerComputation_resume(job);
    wn_TrackerComputation_cancel(job);
    // cancel only marks the job; the state changes at the next resume.
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_RUNNING);
    wn_TrackerComputation_resume(job);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED);
    // The three frames written before the cancel stay stored and on the truth.
    EXPECT_EQ(host.writtenFrames(), range(11, 13));
    expectOnTruth(tracker, range(11, 13));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
}

TEST_F(Jobs, ARefinementRunsOneStagePerIntervalOfTwiceItsInnerFrames)
{
    // Keyframes 2, 7 and 12 give two intervals, 2–7 and 7–12, each with four inner frames, so two
    // stages of 2 × 4 = 8 frames.
    wn_SolidWatch* tracker = host.tracker({2, 7, 12});
    wn_RefineComputation* job = wn_SolidWatch_refineAllAsync(tracker, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(value(wn_RefineComputation_totalStages(job)), std::nullopt);
    EXPECT_EQ(value(wn_RefineComputation_currentStage(job)), std::nullopt);
    std::vector<std::vector<wn_frame_t>> framesByStage(2);
    while (wn_RefineComputation_state(job) == wn_ComputationState_RUNNING) {
        wn_RefineComputation_resume(job);
        // The resume that ends the job reports no new frame, so progress is checked only on
        // resumes that leave it running.
        if (wn_RefineComputation_state(job) != wn_ComputationState_RUNNING)
            break;
        EXPECT_EQ(value(wn_RefineComputation_totalStages(job)), 2u);
        EXPECT_EQ(value(wn_RefineComputation_totalStageFrames(job)), 8u);
        const auto stage = value(wn_RefineComputation_currentStage(job));
        ASSERT_TRUE(stage && *stage < 2);
        framesByStage[*stage].push_back(*value(wn_RefineComputation_currentFrame(job)));
        // The finished count of a stage equals the frames seen so far in it, so each resume
        // reports exactly one frame.
        EXPECT_EQ(value(wn_RefineComputation_finishedStageFrames(job)), framesByStage[*stage].size());
    }
    EXPECT_EQ(wn_RefineComputation_state(job), wn_ComputationState_SUCCESS);
    EXPECT_EQ(framesByStage[0].size(), 8u);
    EXPECT_EQ(framesByStage[1].size(), 8u);
    // After success the current stage stays at the last one instead of being cleared.
    EXPECT_EQ(value(wn_RefineComputation_currentStage(job)), 1u);
    // The stored frames are 2 through 11, while frame 12 is only checked against the truth in the
    // next line.
    EXPECT_EQ(host.writtenFrames(), range(2, 11));
    expectOnTruth(tracker, range(2, 12));
    wn_RefineComputation_delete(job);

    // One interval around a frame; none without two keyframes.
    wn_RefineComputation* around = wn_SolidWatch_refineAsync(tracker, 9, nullptr);
    wn_RefineComputation_resume(around);
    EXPECT_EQ(value(wn_RefineComputation_totalStages(around)), 1u);
    wn_RefineComputation_delete(around);
    // With 7 and 12 removed only keyframe 2 is left, so no interval exists; the job fails at its
    // first resume without a last error.
    wn_SolidWatch_removeKeyframe(tracker, 7);
    wn_SolidWatch_removeKeyframe(tracker, 12);
    wn_RefineComputation* none = wn_SolidWatch_refineAllAsync(tracker, nullptr);
    wn_RefineComputation_resume(none);
    EXPECT_EQ(wn_RefineComputation_state(none), wn_ComputationState_FAILED);
    EXPECT_EQ(value(wn_RefineComputation_totalStages(none)), std::nullopt);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_RefineComputation_delete(none);
    wn_SolidWatch_delete(tracker);
}

// Pins placed where a rough pose shows the surface and moved to where the frame shows it: the fit
// finds the true pose.
TEST_F(Jobs, SolvingForPinsFindsThePoseTheyShow)
{
    // Made without keyframes, so the pose on frame 0 comes from the default model matrix set
    // below.
    wn_SolidWatch* tracker = host.tracker();
    clip::Scene const& scene = boxClip();
    const glm::mat4 truth = scene.model(0);
    // The translation is applied after the true model matrix, shifting the box by a fixed offset
    // in the space the model maps into.
    const glm::mat4 rough = glm::translate(glm::mat4(1.0f), glm::vec3(0.05f, -0.04f, 0.2f)) * truth;
    wn_SolidWatch_setDefaultModelMat(tracker, toC(rough));
    const glm::mat4 camera = scene.camera().projection * scene.camera().view;
    size_t pins = 0;
    // Each of the 9 grid points is pushed onto each face at ±0.5 on one axis, giving up to 54
    // points on the box's surface; hidden ones are skipped.
    for (float x : {-0.3f, 0.0f, 0.3f})
        for (float y : {-0.3f, 0.0f, 0.3f})
            for (int axis = 0; axis < 3; ++axis)
                for (float side : {-0.5f, 0.5f}) {
                    glm::vec3 point{x, y, x * y};
                    point[axis] = side;
                    if (!scene.isVisible(point, 0))
                        continue;
                    // Camera times rough pose gives clip coordinates; dividing by w gives where
                    // the rough pose shows the point, which is where the pin is added.
                    const glm::vec4 shown = camera * rough * glm::vec4(point, 1.0f);
                    // A pin that is not added is skipped before pins is counted, so the count
                    // stays equal to the index the next added pin takes.
                    if (wn_SolidWatch_addPin(tracker, 0, {shown.x / shown.w, shown.y / shown.w}, nullptr) != 1)
                        continue;
                    const glm::vec2 seen = scene.project(point, 0);
                    // The pin just added, index pins, is dragged to where the true pose shows the
                    // same surface point.
                    wn_SolidWatch_movePin(tracker, 0, pins++, {seen.x, seen.y});
                }
    ASSERT_GE(pins, 6u);
    // Checks that the rough pose is clearly wrong first, so the later 0.5 px bound shows the fit
    // moved it.
    ASSERT_GT(cornerError(scene, 0, wn_SolidWatch_modelMat(tracker, 0)), 10.0f);
    wn_SolidWatch_solveForCurrentPins(tracker, 0, 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_LE(cornerError(scene, 0, wn_SolidWatch_modelMat(tracker, 0)), 0.5f);

    // Frame 1 holds no keyframe, so the fit is refused with the argument-check error.
    wn_SolidWatch_solveForCurrentPins(tracker, 1, 0);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown, invalidArguments("solveForCurrentPins", 601, "isKeyAt(currentFrame)")));
    // Asking for a focal-length estimate is refused while the focal length mode is
    // CAMERA_FOCAL_LENGTH.
    wn_SolidWatch_solveForCurrentPins(tracker, 0, 1);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        invalidArguments("solveForCurrentPins", 603,
                                         "!estimateFocalLength || focalLengthMode() != "
                                         "FocalLengthMode::CAMERA_FOCAL_LENGTH")));
    wn_SolidWatch_delete(tracker);
}

// The clip's frames for an analysis written through the C interface; a stop after `stopAfter` frames.
struct AnalysisFrames {
    // The callbacks get this object back through the void* user data, so the AnalysisFrames must
    // outlive every use of the returned client.
    wn_precalc_CalculationClient client()
    {
        return {this,
                [](void* d, wn_frame_t frame) -> wn_img3f* {
                    AnalysisFrames& self = *static_cast<AnalysisFrames*>(d);
                    // With stopAfter = 1 only frame 0 is delivered; a null image for a later frame
                    // stops the analysis short.
                    if (self.stopAfter && frame >= *self.stopAfter)
                        return nullptr;
                    return self.host->frameImage(frame);
                },
                [](void*, double) { return wn_precalc_ProgressStatus_CONTINUE; }};
    }

    ClipHost* host;
    std::optional<wn_frame_t> stopAfter;
};

TEST_F(Jobs, AnalysisFilesThatCannotBeUsedFailTheResumeThatMeetsThem)
{
    const boost::filesystem::path folder =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("capi-jobs-analysis-%%%%-%%%%");
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    const std::string complete = (folder / "complete.analysis").string();
    const std::string stopped = (folder / "stopped.analysis").string();
    const std::string missing = (folder / "missing.analysis").string();
    AnalysisFrames frames{&host, std::nullopt};
    const wn_precalc_CalculationClient client = frames.client();
    // The complete file covers frames 4 to 10 at the clip's 640x360 size.
    wn_precalc_calculate(complete.c_str(), 640, 360, 4, 10, &client, 0);
    frames.stopAfter = 1;
    // This analysis over frames 0 to 3 is cut off after frame 0, leaving a file that later reads
    // as corrupted.
    wn_precalc_calculate(stopped.c_str(), 640, 360, 0, 3, &client, 0);
    ASSERT_EQ(takeLastError(), NO_ERROR);

    struct Case {
        std::string path;
        wn_ImageSize size;
        LastError error;
    };
    wn_SolidWatch* tracker = host.tracker({4, 12});
    // Three files that cannot be used: one never written, one cut short, and a complete one read
    // against a 320x180 camera.
    for (Case const& c :
         {Case{missing, {640, 360}, {wn_ErrorType_PrecalcOpenFile, "failed to open the file"}},
          Case{stopped, {640, 360}, {wn_ErrorType_PrecalcLoading, "analysis file seems to be corrupted"}},
          Case{complete,
               {320, 180},
               {wn_ErrorType_Uknown, "Analysis file format (640x360) doesn't match image format (320x180)."}}}) {
        // The camera size is set per case; only the third case gives a size different from the
        // file's 640x360.
        host.camera.size = c.size;
        wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 4, 1, c.path.c_str());
        // The path is not opened when the job is made, so even a missing file yields a job and no
        // error.
        ASSERT_NE(job, nullptr) << "the file is not read before the first resume";
        EXPECT_EQ(takeLastError(), NO_ERROR);
        wn_TrackerComputation_resume(job);
        EXPECT_EQ(takeLastError(), c.error) << c.path;
        EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED);
        // The state query after the failing resume sets no error of its own.
        EXPECT_EQ(takeLastError(), NO_ERROR);
        wn_TrackerComputation_resume(job);
        EXPECT_EQ(takeLastError(), c.error) << "every later resume reports it again";
        wn_TrackerComputation_delete(job);

        // The single-frame call reads the file at once and answers -1 with the same last error.
        EXPECT_EQ(wn_SolidWatch_trackFrame(tracker, 4, 1, c.path.c_str()), -1);
        EXPECT_EQ(takeLastError(), c.error) << c.path;
    }
    // No case tracked any frame.
    EXPECT_TRUE(host.writtenFrames().empty());

    // The analysis file's own range bounds the run.
    host.camera.size = {640, 360};
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 4, 1, complete.c_str());
    runToEnd(job);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_SUCCESS);
    // Keyframes 4 and 12 would allow 5 to 11, but the file ends at frame 10, so tracking stops
    // there and the job still succeeds.
    EXPECT_EQ(host.writtenFrames(), range(5, 10));
    expectOnTruth(tracker, range(5, 10));
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
    boost::filesystem::remove_all(folder);
}

TEST_F(Jobs, CallbacksRunOnTheResumingThread)
{
    std::vector<std::thread::id> loaders;
    // Records the thread of every frame request before handing out the clip's frame.
    host.images.render = [&](wn_frame_t frame) {
        loaders.push_back(std::this_thread::get_id());
        return host.frameImage(frame);
    };
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    std::thread::id resumer;
    // Both resumes run on a separate thread that is joined before loaders is read.
    std::thread([&] {
        resumer = std::this_thread::get_id();
        wn_TrackerComputation_resume(job);
        wn_TrackerComputation_resume(job);
    }).join();
    ASSERT_FALSE(loaders.empty());
    for (std::thread::id id : loaders)
        EXPECT_EQ(id, resumer);
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
}

TEST_F(Jobs, ACallbackThrowingAnythingEndsTheJobFailedWithKindOne)
{
    // 42 is thrown as an int, outside the std::exception family.
    host.images.render = [&](wn_frame_t frame) -> wn_img3f* {
        if (frame == 13)
            throw 42;
        return host.frameImage(frame);
    };
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    LastError error = NO_ERROR;
    // Stops at the first resume that sets an error, or when the job leaves RUNNING.
    while (wn_TrackerComputation_state(job) == wn_ComputationState_RUNNING && error == NO_ERROR) {
        wn_TrackerComputation_resume(job);
        error = takeLastError();
    }
    EXPECT_EQ(error.first, wn_ErrorType_Uknown);
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED);
    // Frame 13 is first asked for while the step to frame 12 reads it ahead; an exception outside the
    // std::exception family is not held back there, so that step ends the job.
    EXPECT_EQ(host.writtenFrames(), range(11, 11));
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
}

// Every frame must have the camera's image size: one of another size ends the job with a text that
// names the frame and both sizes, and nothing is tracked from it.
TEST_F(Jobs, AFrameOfAnotherSizeThanTheCamerasEndsTheJobNamingBothSizes)
{
    for (cv::Size const size : {cv::Size(320, 180), cv::Size(1280, 720)}) {
        // resized lives outside the callback, so the buffer passed to wn_img3f_from_data is not
        // destroyed when the callback returns.
        cv::Mat_<cv::Vec3f> resized;
        host.images.render = [&](wn_frame_t frame) -> wn_img3f* {
            if (frame != 13)
                return host.frameImage(frame);
            cv::resize(boxClip().render(frame), resized, size);
            return wn_img3f_from_data(size_t(size.width), size_t(size.height),
                                      reinterpret_cast<const wn_vec3*>(resized.ptr<float>()));
        };
        // The host is shared by both sizes, so the storage record of the previous run is cleared.
        host.storage.calls.clear();
        wn_SolidWatch* tracker = host.tracker({10, 20});
        wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
        LastError error = NO_ERROR;
        while (wn_TrackerComputation_state(job) == wn_ComputationState_RUNNING && error == NO_ERROR) {
            wn_TrackerComputation_resume(job);
            error = takeLastError();
        }
        const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
        // The text names the frame, its own size and the camera's 640x360.
        EXPECT_EQ(error, LastError(wn_ErrorType_Uknown,
                                   "Image of frame 13 (" + sizeText + ") doesn't match image format (640x360)."));
        EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED);
        // Frames 11 and 12 are stored before frame 13 is refused; nothing is tracked from 13.
        EXPECT_EQ(host.writtenFrames(), range(11, 12));
        wn_TrackerComputation_delete(job);
        wn_SolidWatch_delete(tracker);
    }
}

// A tracker deleted before its jobs ends them where they stand; their handles then only accept _delete.
TEST_F(Jobs, DeletingTheTrackerFirstEndsItsJobsAndLeavesThemOnlyToDelete)
{
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* started = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    // Backward from 20 and never resumed, so this job has not started.
    wn_TrackerComputation* unstarted = wn_SolidWatch_trackAsync(tracker, 20, 0, nullptr);
    wn_RefineComputation* refinement = wn_SolidWatch_refineAllAsync(tracker, nullptr);
    for (int i = 0; i < 3; ++i)
        wn_TrackerComputation_resume(started);
    // One resume of the refinement; the assertion below shows it has stored no frame yet.
    wn_RefineComputation_resume(refinement);
    // Three resumes of the forward job: frame 10, then 11 and 12 written.
    ASSERT_EQ(host.writtenFrames(), range(11, 12));

    // Deleting a tracker whose jobs are still alive is not an error.
    wn_SolidWatch_delete(tracker);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(host.writtenFrames(), range(11, 12)) << "no further frame is tracked";

    // After the tracker is gone every job call except _delete sets this error.
    const LastError gone{wn_ErrorType_Uknown,
                         "The tracker that made this job has been deleted; the job can only be deleted."};
    for (wn_TrackerComputation* job : {started, unstarted}) {
        wn_TrackerComputation_resume(job);
        EXPECT_EQ(takeLastError(), gone);
        wn_TrackerComputation_cancel(job);
        EXPECT_EQ(takeLastError(), gone);
        // The state of such a job reads FAILED, yet the query still reports the error.
        EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_FAILED);
        EXPECT_EQ(takeLastError(), gone);
        EXPECT_EQ(value(wn_TrackerComputation_currentFrame(job)), std::nullopt);
        EXPECT_EQ(takeLastError(), gone);
        EXPECT_EQ(value(wn_TrackerComputation_totalFrames(job)), std::nullopt);
        EXPECT_EQ(takeLastError(), gone);
    }
    wn_RefineComputation_resume(refinement);
    EXPECT_EQ(takeLastError(), gone);
    EXPECT_EQ(value(wn_RefineComputation_totalStages(refinement)), std::nullopt);
    EXPECT_EQ(takeLastError(), gone);
    EXPECT_EQ(host.writtenFrames(), range(11, 12));

    // Deleting jobs orphaned by their tracker sets no error.
    wn_TrackerComputation_delete(started);
    wn_TrackerComputation_delete(unstarted);
    wn_RefineComputation_delete(refinement);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// A host may call back into the library from a job's callbacks. Deleting the job, or the tracker it
// runs on, from there would free the stack the job runs on: both are refused with kind 1, the handles
// stay valid, and the job goes on. Once the resume has returned both can be deleted.
TEST_F(Jobs, DeletingAJobOrItsTrackerFromTheJobsOwnCallbackIsRefused)
{
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* job = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    std::vector<LastError> refusals;
    host.images.render = [&](wn_frame_t frame) {
        // refusals.empty() makes the deletion attempt happen only on the first request for frame
        // 12.
        if (frame == 12 && refusals.empty()) {
            wn_TrackerComputation_delete(job);
            refusals.push_back(takeLastError());
            wn_SolidWatch_delete(tracker);
            refusals.push_back(takeLastError());
        }
        return host.frameImage(frame);
    };
    // Both refusals happen inside this run, which carries on to the end.
    runToEnd(job);
    EXPECT_EQ(
        refusals,
        (std::vector<LastError>{
            {wn_ErrorType_Uknown, "A job can't be deleted while it runs; delete it after its resume has returned."},
            {wn_ErrorType_Uknown,
             "A tracker can't be deleted while one of its jobs runs; delete it after the "
             "job's resume has returned."}}));
    EXPECT_EQ(wn_TrackerComputation_state(job), wn_ComputationState_SUCCESS);
    // The refused deletions left the job whole: all nine inner frames are stored.
    EXPECT_EQ(host.writtenFrames(), range(11, 19));
    wn_TrackerComputation_delete(job);
    wn_SolidWatch_delete(tracker);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// A job that was never resumed has not started: deleting it runs none of it, so the host is not asked
// for a frame and nothing is written.
TEST_F(Jobs, AJobNeverResumedIsDroppedWithoutRunning)
{
    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_TrackerComputation* track = wn_SolidWatch_trackAsync(tracker, 10, 1, nullptr);
    wn_RefineComputation* refinement = wn_SolidWatch_refineAllAsync(tracker, nullptr);
    wn_TrackerComputation_delete(track);
    wn_RefineComputation_delete(refinement);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // No frame was handed out and nothing stored, so deleting unresumed jobs ran none of their
    // work.
    EXPECT_TRUE(host.images.handedOut.empty());
    EXPECT_TRUE(host.storage.calls.empty());
    wn_SolidWatch_delete(tracker);
}

TEST_F(Jobs, HandlesThatAreNotLiveJobsOfTheirTypeAreRefused)
{
    // Deleting a null handle is accepted without an error.
    wn_TrackerComputation_delete(nullptr);
    wn_RefineComputation_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_SolidWatch* tracker = host.tracker({10, 20});
    wn_RefineComputation* refinement = wn_SolidWatch_refineAllAsync(tracker, nullptr);
    // A refinement handle passed as a tracking job is recognised as the wrong type and refused.
    auto* wrongType = reinterpret_cast<wn_TrackerComputation*>(refinement);
    EXPECT_EQ(wn_TrackerComputation_state(wrongType), wn_ComputationState_FAILED);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_TrackerComputation"));
    wn_TrackerComputation_delete(wrongType);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_TrackerComputation"));
    // The refused calls did not touch the refinement, which is still running.
    EXPECT_EQ(wn_RefineComputation_state(refinement), wn_ComputationState_RUNNING) << "left alone";
    wn_RefineComputation_delete(refinement);

    // A handle already deleted is reported as invalid like any other.
    wn_RefineComputation_resume(refinement);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_RefineComputation"));
    wn_TrackerComputation_resume(nullptr);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_TrackerComputation"));
    // A null tracker yields no job and an invalid-handle error.
    EXPECT_EQ(wn_SolidWatch_trackAsync(nullptr, 10, 1, nullptr), nullptr);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_SolidWatch"));
    wn_SolidWatch_delete(tracker);
}

} // namespace
