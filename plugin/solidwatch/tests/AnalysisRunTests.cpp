// Real analysis runs of a 12-frame 640 x 480 clip of a turning box through the effect: the worker, the
// progress on "Cancel", the file and the record at the end, cancellation, copies, failures of the
// frames, the instance, the layer and the core, and the host quitting during a run.
#include "AnalysisFixture.h"
#include "support/HostPixels.h"
#include "testsupport/ProcessThreads.h"

#include "clip/Scene.h"
#include "ae/HostErrors.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Precalc.h"
#include "framework/IdleManager.h"

#include <pluginlog_testing/RecordedLog.h>

#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;
using namespace solidwatch::components::analysis;
namespace fs = std::filesystem;

// Matches the layer's duration set in SetUp and the number of rendered clip frames; bothPasses has
// twice as many entries.
constexpr int frameCount = 12;

// The clip's frames as rows of 8-bit host pixels, made once.
const std::vector<std::vector<PF_Pixel8>>& clipFrames()
{
    // A function-local static, so the 12 frames are rendered once on first use and shared by every
    // test.
    static const std::vector<std::vector<PF_Pixel8>> frames = [] {
        std::vector<std::vector<PF_Pixel8>> made;
        for (const cv::Mat_<cv::Vec3f>& frame : clip::renderAll(clip::turningBoxClip(640, 480, frameCount, 5u))) {
            made.push_back(toHostPixels(frame));
        }
        return made;
    }();
    return frames;
}

// The order in which a full run asks for frames: forward 0 to 11, then backward 11 to 0, 24
// entries with 11 twice in a row.
std::vector<int> bothPasses()
{
    std::vector<int> frames;
    for (int f = 0; f < frameCount; ++f) {
        frames.push_back(f);
    }
    for (int f = frameCount - 1; f >= 0; --f) {
        frames.push_back(f);
    }
    return frames;
}

class AnalysisRun : public AnalysisFixture {
protected:
    void SetUp() override
    {
        AnalysisFixture::SetUp();
        cv::ocl::setUseOpenCL(false);
        fx = &applyEffect();
        layer->duration = {frameCount, 30};
        // Each request is noted in asked. The frame at failAt throws, and any other frame is
        // copied row by row from the clip. at() throws for a frame outside 0 to 11. Each row
        // copies width pixels from the clip's row y, so the world must be the clip's 640 x 480.
        layer->frames = [this](A_long frame, hostsim::World& world) {
            asked.push_back(frame);
            if (frame == failAt) {
                throw std::runtime_error("the frame's file is unreadable");
            }
            const std::vector<PF_Pixel8>& pixels = clipFrames().at(static_cast<std::size_t>(frame));
            for (A_long y = 0; y < world.height(); ++y) {
                std::memcpy(world.row(y), &pixels[static_cast<std::size_t>(y * world.width())],
                            static_cast<std::size_t>(world.width()) * sizeof(PF_Pixel8));
            }
        };
        // Key 77, file wn-5.precalc.
        drawInOrder({77, 5});
    }

    // Starts the run the way a command on the instance does; the run then advances only as the
    // host ticks.
    void start(hostsim::EffectInstance& instance)
    {
        inCommand(instance, [](PFEffect& effect) { AnalysisManager::analyzeParallel(effect); });
    }

    // Ticks until the run has ended and its worker is joined, noting each new name of Cancel.
    void runToTheEnd()
    {
        // ASSERT_TRUE here returns from runToTheEnd only, so callers go on even if the run never
        // ended.
        ASSERT_TRUE(host.tickUntil([&] {
            noteCancelNames();
            return AnalysisManager::workerCount() == 0;
        }));
        // One more note after the loop catches the name set during the tick that ended the run.
        noteCancelNames();
    }
    void noteCancelNames()
    {
        // An instance's list grows only when its Cancel name differs from the last one noted. Many
        // ticks at one percent therefore add a single entry.
        for (auto& [instance, names] : cancelNames) {
            const std::string name = cancelName(*instance);
            if (names.empty() || names.back() != name) {
                names.push_back(name);
            }
        }
    }
    void tickUntilProgressShows()
    {
        ASSERT_TRUE(host.tickUntil([&] { return cancelName(*fx) == "Analysis progress: 0%"; }));
    }

    bool current(hostsim::EffectInstance& instance)
    {
        bool answer = false;
        inCommand(instance, [&](PFEffect& effect) { answer = AnalysisManager::hasActualAnalysisFile(effect); });
        return answer;
    }

    // The file number 5 drawn in SetUp names the analysis file inside the analysis folder.
    fs::path file() const { return analysisFolder() / "wn-5.precalc"; }

    hostsim::EffectInstance* fx = nullptr;
    std::vector<A_long> asked; // the frames the host rendered, in order (main thread)
    // -1 matches no frame, so by default every frame renders.
    A_long failAt = -1;
    // For each watched instance, the successive distinct names of its Cancel control.
    std::vector<std::pair<hostsim::EffectInstance*, std::vector<std::string>>> cancelNames;
};

TEST_F(AnalysisRun, AWorkerAnalysesTheClipAndTheRecordIsStored)
{
    cancelNames = {{fx, {}}};
    start(*fx);
    EXPECT_EQ(AnalysisManager::workerCount(), 1u);
    bool sawWorker = false;
    ASSERT_TRUE(host.tickUntil([&] {
        // Checked on every tick and kept once true, since the worker thread exists only while the
        // run lasts.
        sawWorker = sawWorker || testsupport::firstThreadNamed("Corvane Analysi").has_value();
        noteCancelNames();
        return AnalysisManager::workerCount() == 0;
    }));
    EXPECT_TRUE(sawWorker) << "the worker's name, cut to 15 bytes";
    noteCancelNames();

    const std::vector<std::string>& names = cancelNames[0].second;
    // At least empty, 0%, one later percent, and empty again.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "") << "before the first report";
    EXPECT_EQ(names[1], "Analysis progress: 0%");
    EXPECT_EQ(names.back(), "") << "after the run";
    // Names from index 2 up to the last empty one are progress names. substr(19) skips the
    // 19-character prefix "Analysis progress: ". stoi reads the number before '%'. So at i = 2 the
    // percent must exceed the 0 of names[1], and each later percent must exceed the one before.
    for (std::size_t i = 2; i + 1 < names.size(); ++i) {
        EXPECT_GT(std::stoi(names[i].substr(19)), std::stoi(names[i - 1].substr(19))) << names[i];
    }

    EXPECT_EQ(asked, bothPasses()) << "one batch per pass";
    EXPECT_GT(fs::file_size(file()), 0u);
    // The record is the layer's state words, a space and the file's path, the form the record
    // tests read and write.
    EXPECT_EQ(storedRecord(*fx), layerStateWords(*fx) + " " + file().string());
    EXPECT_TRUE(current(*fx));
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_FALSE(stream(*fx, AnalysisIds::get().analyse).hidden);
    // The Analyse button stays visible but disabled.
    EXPECT_TRUE(analyseDisabled(*fx)) << "the stored analysis is current";
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden);
    EXPECT_TRUE(shownFailures.empty());
}

TEST_F(AnalysisRun, CancelEndsTheRunAtTheNextReportAndForgetsTheOlderRecord)
{
    // An older record is stored first, so the test sees the cancelled run erase it rather than
    // keep it.
    storeRecord(*fx, "1 2 3 4 /old.precalc");
    cancelNames = {{fx, {}}};
    start(*fx);
    tickUntilProgressShows();
    inCommand(*fx, [](PFEffect& effect) { AnalysisManager::cancel(effect); });
    runToTheEnd();

    EXPECT_EQ(cancelNames[0].second, (std::vector<std::string>{"Analysis progress: 0%", ""})) << "no report after it";
    EXPECT_EQ(storedRecord(*fx), "");
    EXPECT_TRUE(fs::exists(file())) << "the partial file stays";
    EXPECT_TRUE(shownFailures.empty()) << "quietly";
}

TEST_F(AnalysisRun, TurningTheDiskCacheOffCancelsTheRunAtTheNextControlsUpdate)
{
    start(*fx);
    tickUntilProgressShows();
    // Changing the preference alone does nothing to the run. The next PF_Cmd_UPDATE_PARAMS_UI sees
    // it, disables Analyse and cancels the run.
    host.preferences().setDiskCache(false, cacheFolder.string());
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, fx), PF_Err_NONE);
    EXPECT_TRUE(analyseDisabled(*fx));
    runToTheEnd();
    EXPECT_EQ(storedRecord(*fx), "");
    // Fewer than the 24 frames of both passes were asked for, so the run ended early.
    EXPECT_LT(asked.size(), bothPasses().size());
}

TEST_F(AnalysisRun, AnInstanceAddedToTheRunShowsItsProgressAndGetsItsRecord)
{
    start(*fx);
    tickUntilProgressShows();
    // What the event routing does for a copy made in the same session.
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    // The copy came with key 77 in its properties. Adding its sublimated effect to the shared
    // entry under that key makes the run report to it and store its record too.
    inCommand(copy, [](PFEffect& effect) {
        const AnalysisProperties instance = properties(effect);
        const std::optional<std::int32_t> key = instance.analysisUIDataKeyField();
        ASSERT_EQ(key, 77) << "the copy carries the run's key";
        AnalysisUIData entry = *getAnalysisUIData(*key);
        entry.effects.push_back(framework::effect::sublimate(effect));
        setAnalysisUIData(instance, *key, entry);
    });
    // From here only the copy's Cancel names are noted.
    cancelNames = {{&copy, {}}};
    runToTheEnd();

    const std::vector<std::string>& names = cancelNames[0].second;
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const std::string& name) { return name.rfind("Analysis progress: ", 0) == 0; }));
    EXPECT_EQ(names.back(), "");
    const std::string record = layerStateWords(*fx) + " " + file().string();
    EXPECT_EQ(storedRecord(*fx), record);
    EXPECT_EQ(storedRecord(copy), record);
    EXPECT_TRUE(stream(copy, AnalysisIds::get().cancel).hidden);
}

TEST_F(AnalysisRun, AFrameTheHostFailsToRenderEndsBothPassesAndTheRecordIsStored)
{
    failAt = 6;
    start(*fx);
    runToTheEnd();
    // The batch from 0 fails at 6, so the core gets no first frame and stops: the backward pass ends
    // before its first frame.
    EXPECT_EQ(asked, (std::vector<A_long>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(fs::exists(file()));
    // A failed frame still leaves a finished file and a stored record, with no failure shown.
    EXPECT_EQ(storedRecord(*fx), layerStateWords(*fx) + " " + file().string()) << "the run was not cancelled";
    EXPECT_TRUE(shownFailures.empty());
}

TEST_F(AnalysisRun, DeletingTheInstanceLetsTheRunFinishWithNothingStored)
{
    start(*fx);
    tickUntilProgressShows();
    // The instance goes away mid-run; the run keeps asking the layer for frames.
    host.removeEffect(*fx);
    runToTheEnd();
    EXPECT_EQ(asked, bothPasses()) << "the frames still come from the layer";
    EXPECT_TRUE(fs::exists(file()));
    // The run's shared entry is removed even though no instance is left to receive a record.
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_TRUE(shownFailures.empty());
}

// The host saves (flattens the instance's data) just as the core ends, and sets the data up again only
// some idle ticks later. Flat data is no gone instance: the run waits for it, then stores its record,
// or shows its failure, and cleans up.
TEST_F(AnalysisRun, AnEndedRunWaitsForTheInstancesFlatDataAndLeavesItsOutcomeOnceItIsBack)
{
    // The same flow runs twice, once with the core failing after its work and once finishing. Each
    // pass clears shown failures and draws its own file number.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the core failed" : "the core finished");
        shownFailures.clear();
        drawInOrder({77, fails ? 6 : 5}); // the finished run writes file()
        bool flattened = false;
        PF_Err flattening = PF_Err_NONE;
        // The runner runs the real core. It then queues on the main thread a flatten of fx, so the
        // host saves just as the core ends. Only after that does the failing pass throw.
        AnalysisManager::setPrecalcRunner([&](const path::Path& file, std::uint64_t width, std::uint64_t height,
                                              utils::Frame from, utils::Frame to,
                                              const std::shared_ptr<corvane::wn::PrecalcClient>& client) {
            corvane::wn::caclulatePrecalc(file, width, height, from, to, client);
            framework::idleManager().threadSafeEval([&](const utils::Lifetime&) {
                flattening = host.run(PF_Cmd_SEQUENCE_FLATTEN, fx);
                flattened = true;
            });
            if (fails) {
                throw utils::IllegalStateException("the core gave up");
            }
        });
        start(*fx);
        // Waits for the queued idle call to flatten the instance's data.
        ASSERT_TRUE(host.tickUntil([&] { return flattened; }));
        ASSERT_EQ(flattening, PF_Err_NONE);
        // Counts the AEGP_EffectCallGeneric calls logged after mark, the calls the run makes when
        // it looks for its instance.
        const auto lookUpsSince = [&](std::size_t mark) {
            const std::vector<hostsim::Call> calls = host.log().calls();
            return std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end(),
                                 [](const hostsim::Call& call) { return call.name == "AEGP_EffectCallGeneric"; });
        };
        const std::size_t mark = host.log().calls().size();
        // Once the run has looked at least once, five more ticks show that it keeps waiting
        // instead of giving up or storing.
        ASSERT_TRUE(host.tickUntil([&] { return lookUpsSince(mark) > 0; })) << "the run looked for its instance";
        for (int tick = 0; tick < 5; ++tick) {
            host.tick();
        }
        EXPECT_EQ(AnalysisManager::workerCount(), 1u) << "the run waits for the instance";
        EXPECT_EQ(storedRecord(*fx), "");
        EXPECT_TRUE(shownFailures.empty());

        // Setting the data up again lets the run find its instance. It then stores the record or
        // shows the failure, and cleans up.
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, fx), PF_Err_NONE);
        runToTheEnd();
        if (fails) {
            EXPECT_EQ(shownFailures.size(), 1u);
            EXPECT_EQ(shownFailures.empty() ? "" : messageOf(shownFailures[0]), "the core gave up");
            EXPECT_EQ(storedRecord(*fx), "");
        } else {
            EXPECT_TRUE(shownFailures.empty());
            EXPECT_EQ(storedRecord(*fx), layerStateWords(*fx) + " " + file().string());
        }
        EXPECT_TRUE(analysisUIData().empty());
        EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden) << "cleaned up";
    }
}

// A host error while a progress report looks for the run's instance (the nth name read of the run)
// ends both passes, as a cancellation does; it is shown as the instance's command error and the
// incomplete file is not stored as the instance's analysis.
TEST_F(AnalysisRun, AHostErrorInAProgressReportIsShownAndTheRunItCutShortIsNotStored)
{
    // Fails a different name read in each pass: the first, then ones further into the run.
    for (const int nth : {1, 5, 12, 20}) {
        SCOPED_TRACE("name read " + std::to_string(nth));
        shownFailures.clear();
        // A distinct file number per pass, so the existence check below sees only this pass's
        // file.
        drawInOrder({77, 5 + nth});
        start(*fx);
        // Injects A_Err_GENERIC at the nth AEGP_GetStreamName call. The injection is cleared after
        // the run so the next pass starts clean.
        host.log().failOn("AEGP_GetStreamName", A_Err_GENERIC, nth);
        runToTheEnd();
        host.log().clearInjections();

        ASSERT_EQ(shownFailures.size(), 1u);
        EXPECT_THROW(std::rethrow_exception(shownFailures[0]), ae::AfterEffectsAEGPException);
        // The shown message is the error code, a colon and a space, with no further text.
        EXPECT_EQ(messageOf(shownFailures[0]), std::to_string(A_Err_GENERIC) + ": ");
        EXPECT_EQ(storedRecord(*fx), "");
        EXPECT_TRUE(fs::exists(analysisFolder() / ("wn-" + std::to_string(5 + nth) + ".precalc")))
            << "the incomplete file stays, as after a cancellation";
        EXPECT_TRUE(analysisUIData().empty());
        EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden) << "cleaned up";
    }
}

// The run's steps on the main thread find its instance wherever it moves: an effect above it deleted
// mid-run leaves the record to it, and the effect that comes to its place gets nothing.
TEST_F(AnalysisRun, AnEffectAboveDeletedMidRunLeavesTheRecordWithItsInstance)
{
    // Two copies of fx. above is moved to index 0, so removing it mid-run shifts fx's index by
    // one. The run must still store fx's record there.
    hostsim::EffectInstance& below = host.duplicateEffect(*fx);
    hostsim::EffectInstance& above = host.duplicateEffect(*fx);
    host.moveEffect(above, 0);
    // below holds its own record, which must survive unchanged.
    storeRecord(below, "1 2 3 4 /below.precalc");
    start(*fx);
    tickUntilProgressShows();
    host.removeEffect(above);
    runToTheEnd();

    EXPECT_EQ(storedRecord(*fx), layerStateWords(*fx) + " " + file().string());
    EXPECT_EQ(storedRecord(below), "1 2 3 4 /below.precalc");
    EXPECT_TRUE(shownFailures.empty());
}

TEST_F(AnalysisRun, DeletingTheLayerEndsBothPasses)
{
    start(*fx);
    tickUntilProgressShows();
    host.deleteLayer(*layer);
    runToTheEnd();
    // The layer was deleted once 0% showed and no frame was ever asked for, so frames are first
    // asked for after that report.
    EXPECT_EQ(asked, std::vector<A_long>()) << "no frame could be rendered";
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_TRUE(shownFailures.empty());
}

TEST_F(AnalysisRun, ACoreFailureIsShownAsTheFirstInstancesCommandError)
{
    // A regular file where the analysis folder belongs: the folder is not made and the core can't
    // write the analysis file.
    fs::create_directories(analysisFolder().parent_path());
    // The temporary stream writes the text and closes at the end of the statement, leaving a
    // regular file at the folder's path.
    std::ofstream(analysisFolder()) << "in the way";
    start(*fx);
    runToTheEnd();
    ASSERT_EQ(shownFailures.size(), 1u);
    // The core's failure keeps its own exception type and a non-empty message.
    EXPECT_THROW(std::rethrow_exception(shownFailures[0]), corvane::wn::CorvaneCException);
    EXPECT_FALSE(messageOf(shownFailures[0]).empty());
    EXPECT_EQ(storedRecord(*fx), "");
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden) << "cleaned up";
}

TEST_F(AnalysisRun, AFatalFailureOnTheWorkerIsOneErrorLineAndTheRunIsCleanedUp)
{
    // Captures the error lines of the analysis logger for this test.
    pluginlog_testing::RecordedLog log("io.corvane.solidwatch.actions.analysis", logging::Severity::Error);
    // A runner throwing NotImplementedError ends the run as a fatal failure: one error line is
    // logged, nothing is shown to the user, and the run is still cleaned up.
    AnalysisManager::setPrecalcRunner([](auto&&...) { throw utils::NotImplementedError(); });
    start(*fx);
    runToTheEnd();
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    // The line starts with the severity E, the worker's name and the address of the run's
    // PFEffect.
    EXPECT_EQ(lines[0].rfind("E|Corvane Analysis PFEffect@0x", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": the analysis ended on a fatal failure: utils::NotImplementedError: An operation is not "
                            "implemented."),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(shownFailures.empty()) << "not a failure to show";
    EXPECT_EQ(storedRecord(*fx), "");
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden);
}

TEST_F(AnalysisRun, WhenAFailureCantBeShownTheRunIsStillCleanedUp)
{
    pluginlog_testing::RecordedLog log("io.corvane.solidwatch.actions.analysis", logging::Severity::Error);
    AnalysisManager::setPrecalcRunner([](auto&&...) { throw utils::IllegalStateException("the core gave up"); });
    // Failing this call makes showing the core's failure fail as well. The run logs both in one
    // line and still cleans up.
    host.log().failOn("AEGP_EffectCallGeneric", A_Err_GENERIC); // the call that would show it
    start(*fx);
    runToTheEnd();
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": the analysis failed and the failure could not be shown: "
                            "utils::IllegalStateException: the core gave up"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(shownFailures.empty());
    EXPECT_TRUE(analysisUIData().empty());
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden);
}

TEST_F(AnalysisRun, WhenTheHostQuitsDuringARunItsWorkerIsJoined)
{
    start(*fx);
    tickUntilProgressShows();
    // workerCount is 0 right after terminate returns, so terminate joined the worker before
    // returning.
    idleCalls.terminate(); // the death hook: the idle calls end, then the runs
    EXPECT_EQ(AnalysisManager::workerCount(), 0u);
    EXPECT_EQ(storedRecord(*fx), "");
    // The host is gone: nothing was left to clean the run's entry up.
    EXPECT_EQ(analysisUIData().size(), 1u);
    // Clears the leftover entry so that later tests start with no shared analysis data.
    analysisUIData().clear();
}

TEST_F(AnalysisRun, AFailureWhileTheArgumentsAreBuiltLeavesTheInstanceIdle)
{
    // Idle means the scheduler is not analysing and the instance holds no UI key. It also needs no
    // shared UI data and no worker.
    const auto idle = [&] {
        bool analysing = true;
        inCommand(*fx, [&](PFEffect& effect) {
            analysing = AnalysisManager::isSchedulerAnalysing(effect) ||
                properties(effect).analysisUIDataKeyField().has_value();
        });
        return !analysing && analysisUIData().empty() && AnalysisManager::workerCount() == 0;
    };
    // A disk cache with an empty folder makes start throw straight out of the command.
    host.preferences().setDiskCache(true, "");
    EXPECT_THROW(start(*fx), utils::NullReferenceException);
    EXPECT_TRUE(idle());

    drawInOrder({78, 6});
    // With no localized host name the button's command fails. changeParam still returns
    // PF_Err_NONE, and the reason comes back as the host's return message.
    appkit::setLocalizedHostName(std::nullopt);
    host.preferences().setDiskCache(true, cacheFolder.string());
    ASSERT_EQ(changeParam(*fx, AnalysisIds::get().analyse, 0), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "The computer's name is not available.") << "the button's command failed";
    EXPECT_TRUE(idle());
}

TEST_F(AnalysisRun, AKeyInUseIsDrawnAgain)
{
    // A runner that does nothing, so the other run ends at once.
    AnalysisManager::setPrecalcRunner([](auto&&...) {});
    hostsim::EffectInstance& other = host.applyEffect(*layer, *type);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // An entry for fx takes key 77 with its own flag, as a run of fx would.
    inCommand(*fx, [&](PFEffect& effect) {
        setAnalysisUIData(properties(effect), 77, AnalysisUIData{flag, {framework::effect::sublimate(effect)}, {}});
    });
    // Key 77 is drawn twice and found taken both times. 90 is free, and 5 names the file.
    drawInOrder({77, 77, 90, 5});
    start(other);
    inCommand(other,
              [](PFEffect& effect) { EXPECT_EQ(properties(effect).analysisUIDataKeyField(), std::optional(90)); });
    runToTheEnd();
    inCommand(*fx, [](PFEffect& effect) {
        EXPECT_TRUE(AnalysisManager::isSchedulerAnalysing(effect)) << "the other run is untouched";
        // No run owns fx's entry, so the test removes it itself.
        removeAnalysisUIData(properties(effect));
    });
}

} // namespace
