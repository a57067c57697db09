// Clip analysis through the C interface: progress as the host sees it, stops that end quietly, failures
// with their kinds, and the analysis as a job.
#include "corvane/wn.h"

#include "values/ValueHandles.h"

#include "support/Host.h"
#include "support/LastError.h"

#include "clip/Scene.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"

#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace {

using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::self;
using capi_test::takeLastError;

constexpr int WIDTH = 128;
constexpr int HEIGHT = 96;
constexpr int FRAMES = 10;

std::string analysisPath(const std::string& name)
{
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "capi-precalc";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / name);
    return (folder / name).string();
}

// Frames of a moving textured plane, and what the analysis asked for.
struct HostClip {
    HostClip() : scene(clip::movingPlaneClip(WIDTH, HEIGHT, FRAMES, 5u)) {}

    wn_precalc_CalculationClient client()
    {
        return {this,
                [](void* d, wn_frame_t frame) -> wn_img3f* {
                    HostClip& clip = self<HostClip>(d);
                    clip.loads.push_back(frame);
                    if (clip.onLoad)
                        clip.onLoad(frame);
                    if (clip.missing.count(frame) != 0)
                        return nullptr;
                    const cv::Mat_<cv::Vec3f> image = clip.scene.render(frame);
                    wn_img3f* handed = wn_img3f_from_data(WIDTH, HEIGHT, image.ptr<wn_vec3>());
                    clip.handedOut.push_back(handed);
                    return handed;
                },
                [](void* d, double progress) {
                    HostClip& clip = self<HostClip>(d);
                    clip.progress.push_back(progress);
                    return static_cast<wn_precalc_ProgressStatus>(
                        clip.progress.size() > clip.answerFrom ? clip.answer : wn_precalc_ProgressStatus_CONTINUE);
                }};
    }

    clip::Scene scene;
    std::function<void(wn_frame_t)> onLoad; // called back before a frame is handed over
    std::vector<double> progress;
    std::vector<wn_frame_t> loads;
    std::vector<wn_img3f*> handedOut;
    std::set<wn_frame_t> missing;
    int answer = 0; // given from report `answerFrom` (counted from 1) on
    std::size_t answerFrom = SIZE_MAX;
};

bool live(const wn_img3f* image)
{
    return wn::c::detail::HandleRegistry::instance().contains(image, wn::c::detail::handleName<wn_img3f>());
}

// The positions of the features of every frame in both directions, sorted per frame: feature ids
// depend on the order in which detection threads finish.
std::vector<std::vector<std::pair<float, float>>> featuresOf(const std::string& path)
{
    const wn::precalc::Loader loader(path);
    std::vector<std::vector<std::pair<float, float>>> frames;
    for (int frame = 0; frame < FRAMES; ++frame)
        for (const bool forward : {true, false}) {
            frames.emplace_back();
            for (const auto& feature : loader.load(frame, forward))
                frames.back().emplace_back(feature.x, feature.y);
            std::sort(frames.back().begin(), frames.back().end());
        }
    return frames;
}

TEST(Analysis, ReportsProgressBeforeEachFrameOfBothPassesAndFreesEveryFrame)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("progress.analysis");
    // The last argument is the GPU flag; 1 asks for the GPU path, which the CPU check further down
    // compares against.
    wn_precalc_calculate(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 1);
    ASSERT_EQ(takeLastError(), NO_ERROR);

    // Progress is reported once before each frame of each pass, so ten frames give twenty reports.
    ASSERT_EQ(host.progress.size(), 2u * FRAMES);
    for (std::size_t i = 0; i < host.progress.size(); ++i)
        EXPECT_DOUBLE_EQ(host.progress[i], double(i) / (2 * FRAMES));
    EXPECT_EQ(host.progress[10], 0.5);
    // The last report comes before the last frame is done, so it is 19 / 20 = 0.95 and never 1.
    EXPECT_EQ(host.progress.back(), 0.95);
    // The forward pass loads the frames in ascending order, then the backward pass loads them from
    // 9 down to 0.
    EXPECT_EQ(host.loads, (std::vector<wn_frame_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // Each image handed to the analysis must have left the handle registry by the time the call
    // returns.
    for (const wn_img3f* image : host.handedOut)
        EXPECT_FALSE(live(image));
    // loadInfo succeeds only on a complete archive, so this proves the run finished writing.
    EXPECT_NO_THROW(wn::precalc::Loader(path).loadInfo());

    // The GPU flag the plug-in always passes gives the CPU's results where there is no OpenCL.
    if (!cv::ocl::haveOpenCL()) {
        HostClip again;
        const wn_precalc_CalculationClient cpuClient = again.client();
        const std::string cpuPath = analysisPath("progress-cpu.analysis");
        // The same clip is written again with the flag 0, which selects the CPU path.
        wn_precalc_calculate(cpuPath.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &cpuClient, 0);
        // Both files are read with featuresOf, which sorts each frame's feature positions, so
        // thread timing cannot change the comparison.
        const auto features = featuresOf(path);
        // This requires some features on frame 0's forward pass, so the equality below cannot pass
        // on two empty results.
        EXPECT_GT(features.front().size(), 20u);
        EXPECT_EQ(featuresOf(cpuPath), features);
    }
}

// Each case gives the host's answer, the report number it starts from, the frames that load as
// null, and the loads expected before the stop.
struct StopCase {
    std::string name;
    int answer;
    std::size_t answerFrom;
    std::set<wn_frame_t> missing;
    std::vector<wn_frame_t> loads;
};

TEST(Analysis, StopsQuietlyAtTheHostsAnswerOrAtAFrameWithoutImage)
{
    // With answerFrom 0, the first report already answers. With answerFrom 2, reports one and two
    // continue, frames 0 and 1 load, and the third report cancels. With frame 2 missing, its load
    // returns null after frames 0 and 1.
    const std::vector<StopCase> cases{
        {"cancel at once", wn_precalc_ProgressStatus_CANCEL, 0, {}, {}},
        {"any other answer", 7, 0, {}, {}},
        {"cancel at the third report", wn_precalc_ProgressStatus_CANCEL, 2, {}, {0, 1}},
        {"a frame without image", 0, SIZE_MAX, {2}, {0, 1, 2}},
    };
    // Each case gets a fresh host, because its vectors record every callback it receives.
    for (const StopCase& c : cases) {
        HostClip host;
        host.answer = c.answer;
        host.answerFrom = c.answerFrom;
        host.missing = c.missing;
        const wn_precalc_CalculationClient client = host.client();
        // analysisPath deletes any earlier file, so each case writes its own.
        const std::string path = analysisPath("stopped.analysis");
        wn_precalc_calculate(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
        // A stop, whether by answer or by missing frame, ends the call without setting an error.
        EXPECT_EQ(takeLastError(), NO_ERROR) << c.name;
        EXPECT_EQ(host.loads, c.loads) << c.name;
    }
}

TEST(Analysis, FailuresKeepTheirKindsAlsoInsideTheJob)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    // Only the capi-precalc folder is created, so the file cannot be opened inside this subfolder.
    const std::string path = analysisPath("no-such-folder/clip.analysis");
    wn_precalc_calculate(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    const LastError failure = takeLastError();
    EXPECT_EQ(failure.first, wn_ErrorType_PrecalcOpenFile);
    EXPECT_NE(failure.second.find("failed to open the file"), std::string::npos) << failure.second;

    // The job form is given the same unopenable path, to check how its failure is reported.
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    ASSERT_NE(job, nullptr);
    std::vector<LastError> resumes;
    // Each resume's last error is kept, because the failure shows up on whichever resume reaches
    // it.
    while (wn_precalc_PrecalcComputation_isFinished(job) == 0) {
        wn_precalc_PrecalcComputation_resume(job);
        resumes.push_back(takeLastError());
    }
    // Inside a job, the failure keeps the synchronous call's text but is reported under the kind
    // PrecalcComputation.
    EXPECT_EQ(resumes.back(), LastError(wn_ErrorType_PrecalcComputation, failure.second));
    wn_precalc_PrecalcComputation_delete(job);

    // A null client is refused before any file work, with kind Uknown as the name is spelled.
    wn_precalc_calculate(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, nullptr, 0);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'client' must not be null."));
    // The copy keeps the load callback and drops only onProgress, so the second message names that
    // callback.
    wn_precalc_CalculationClient noProgress = client;
    noProgress.onProgress = nullptr;
    wn_precalc_calculate(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &noProgress, 0);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown, "The callback 'onProgress' of the argument 'client' must not be null."));
}

TEST(AnalysisJob, ReportsItsFirstMessageAndRunsToTheEndOneFrameAResume)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("job.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 1);
    // Before its first resume the job has done nothing: its progress is 0, its message is empty,
    // and no frame has loaded.
    EXPECT_EQ(wn_precalc_PrecalcComputation_progress(job), 0.0);
    wn_string* message = wn_precalc_PrecalcComputation_progressMessage(job);
    EXPECT_STREQ(wn_string_c_str(message), "");
    wn_string_delete(message);
    EXPECT_TRUE(host.loads.empty());

    // The first resume only sets the job up and stops before frame 0 loads, as the message's 0/10
    // shows.
    wn_precalc_PrecalcComputation_resume(job);
    message = wn_precalc_PrecalcComputation_progressMessage(job);
    EXPECT_STREQ(wn_string_c_str(message), "20 frames left. Forward pass: 0/10");
    wn_string_delete(message);
    EXPECT_EQ(wn_precalc_PrecalcComputation_isFinished(job), 0);

    int resumes = 1;
    while (wn_precalc_PrecalcComputation_isFinished(job) == 0) {
        wn_precalc_PrecalcComputation_resume(job);
        ++resumes;
    }
    // One setup resume plus one resume per frame over two passes gives 1 + 20 = 21.
    EXPECT_EQ(resumes, 2 * FRAMES + 1);
    EXPECT_EQ(wn_precalc_PrecalcComputation_progress(job), 0.95);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // The job is driven by resume alone; its progress is read through its getters, and onProgress
    // is never called.
    EXPECT_TRUE(host.progress.empty()); // the job reports through its getters only
    wn_precalc_PrecalcComputation_resume(job); // ended: nothing happens
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_precalc_PrecalcComputation_delete(job);
    EXPECT_NO_THROW(wn::precalc::Loader(path).loadInfo());
}

TEST(AnalysisJob, CancelledBeforeItsFirstResumeEndsThereQuietly)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("cancelled.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    // cancel only marks the job; the resume that follows ends it before any frame loads.
    wn_precalc_PrecalcComputation_cancel(job);
    wn_precalc_PrecalcComputation_resume(job);
    EXPECT_EQ(wn_precalc_PrecalcComputation_isFinished(job), 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_TRUE(host.loads.empty());
    wn_precalc_PrecalcComputation_delete(job);
    // Deleting null is accepted and leaves no error.
    wn_precalc_PrecalcComputation_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// A job that was never resumed has not started: deleting it asks the host for nothing and leaves no file.
TEST(AnalysisJob, DeletedBeforeItsFirstResumeRunsNothing)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("never-resumed.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    wn_precalc_PrecalcComputation_delete(job);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_TRUE(host.loads.empty());
    EXPECT_TRUE(host.progress.empty());
    // No resume means no file was created, and analysisPath removed any older file at this path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A host written in C++ whose callback lets an exception of its own escape.
TEST(AnalysisJob, AnExceptionOfAnotherFamilyFromACallbackEndsTheJobNotTheProcess)
{
    // A null user pointer is enough here, because neither callback reads it.
    wn_precalc_CalculationClient client{nullptr, [](void*, wn_frame_t) -> wn_img3f* { throw 42; },
                                        [](void*, double) { return wn_precalc_ProgressStatus_CONTINUE; }};
    const std::string path = analysisPath("thrown.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    // This first resume stops before the first load, so the throwing callback is not yet reached.
    wn_precalc_PrecalcComputation_resume(job);
    EXPECT_EQ(takeLastError(), NO_ERROR); // suspended before the first frame's load
    // The second resume calls the load callback; its int exception ends the job with kind Uknown.
    wn_precalc_PrecalcComputation_resume(job);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown);
    EXPECT_EQ(wn_precalc_PrecalcComputation_isFinished(job), 1);
    wn_precalc_PrecalcComputation_delete(job);
}

TEST(AnalysisJob, DeletedWhileSuspendedLeavesTheFramesDoneSoFar)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("abandoned.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    // One resume sets the job up and three more load frames 0, 1 and 2.
    for (int i = 0; i < 4; ++i)
        wn_precalc_PrecalcComputation_resume(job);
    wn_precalc_PrecalcComputation_delete(job);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(host.loads, (std::vector<wn_frame_t>{0, 1, 2}));
    // A readable archive without the header that marks a complete file.
    try {
        // The abandoned file must open but fail to load. An open-file failure, or a successful
        // load, counts as a test failure.
        wn::precalc::Loader(path).loadInfo();
        ADD_FAILURE() << "an abandoned analysis reads as complete";
    } catch (wn::precalc::PrecalcOpenFileException const& e) {
        ADD_FAILURE() << e.what();
    } catch (wn::precalc::PrecalcLoadingException const&) {}
}

// Deleting the job from its own frame callback would free the stack it runs on: refused with kind 1,
// and the job goes on to a complete file; after the resume the handle deletes.
TEST(AnalysisJob, DeletingItFromItsOwnCallbackIsRefusedUntilTheResumeReturns)
{
    HostClip host;
    const wn_precalc_CalculationClient client = host.client();
    const std::string path = analysisPath("deleted-inside.analysis");
    wn_PrecalcComputation* job = wn_precalc_calculate_async(path.c_str(), WIDTH, HEIGHT, 0, FRAMES - 1, &client, 0);
    std::vector<LastError> refusals;
    // Frame 1 loads once in each pass; the empty check makes the delete attempt happen only on the
    // first of those loads.
    host.onLoad = [&](wn_frame_t frame) {
        if (frame == 1 && refusals.empty()) {
            wn_precalc_PrecalcComputation_delete(job);
            refusals.push_back(takeLastError());
        }
    };
    // The refused delete leaves the job intact, so this loop runs it to the end.
    while (wn_precalc_PrecalcComputation_isFinished(job) == 0)
        wn_precalc_PrecalcComputation_resume(job);
    EXPECT_EQ(refusals,
              (std::vector<LastError>{{wn_ErrorType_Uknown,
                                       "An analysis job can't be deleted while it "
                                       "runs; delete it after its resume has returned."}}));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // Once no resume is running, the same handle deletes without error.
    wn_precalc_PrecalcComputation_delete(job);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_NO_THROW(wn::precalc::Loader(path).loadInfo());
}

} // namespace
