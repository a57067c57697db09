// Tracking through the effect with the real core on a clip of a turning box, its keyframes at the true
// poses. One frame: what a track writes, how close to the truth, where it leaves the host time,
// rotations kept continuous, a track that finds nothing and an unusable analysis file. To the next
// keyframe: one frame per tick, the write-back at the end in one undo group, a refused or failing
// start, stopping before and during the run, the failing endings and the zoom focal lengths. The
// tracking controls' buttons and their enabled states.
#include "BoxClipFixture.h"
#include "support/CoreGeometry.h"
#include "support/StreamWrites.h"

#include "solidwatch/components/tracking/TrackingManager.h"
#include "solidwatch/state/SolidWatchManager.h"

#include "appkit/AppKit.h"
#include "components/EventContext.h"
#include "components/camera/CameraManager.h"
#include "components/camera/CameraSource.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "utils/ObjectHandles.h"
#include "params/EffectParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using corvane::wn::Direction;
using framework::effect::PFEffect;
using solidwatch::components::tracking::TrackingManager;

class TrackFrame : public BoxClipFixture {
protected:
    // The clip's box as it is: a unit cube.
    TrackFrame() : BoxClipFixture(1.0f) {}

    // How far, on average, the box's corners posed by the effect's result at `frame` land from where the
    // clip shows them, in pixels.
    float meanCornerError(int frame) { return cornerErrors({frame}).front().mean; }
    void track(A_long frame, Direction direction)
    {
        inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().trackFrame(effect, direction); }, frame);
    }
    A_long hostFrame() const
    {
        return static_cast<A_long>(comp->item->currentTime.value * comp->frameDuration.scale /
                                   (comp->item->currentTime.scale * comp->frameDuration.value));
    }
    // Runs the track in a command that must fail; the message the host shows.
    std::string failingTrack(A_long frame, bool checked)
    {
        plugin->onEvent = [&](PFEffect& effect) {
            if (checked) {
                TrackingManager::get().trackFrame(effect, Direction::FORWARD);
            } else {
                TrackingManager::get().trackFrameUnchecked(effect, Direction::FORWARD);
            }
        };
        PF_EventExtra extra = host.makeEventExtra({});
        host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(frame));
        plugin->onEvent = nullptr;
        return host.lastReturnMessage();
    }
    std::map<A_long, double> rotationXKeys() { return keys(*fx, params::ResultsParameters::get().rotationX); }
};

TEST_F(TrackFrame, ATrackWritesTheNextFrameOnTheTruthAndMovesTheTimeThere)
{
    keyWithPins(4);
    for (const auto& [direction, from, to] :
         {std::tuple{Direction::FORWARD, 4, 5}, std::tuple{Direction::BACKWARD, 4, 3}}) {
        SCOPED_TRACE(to);
        // A slider the tracker's scale (1) must replace.
        stream(*fx, params::GeoManagerParameters::get().scale).value.one_d = 150.0;
        const std::size_t mark = host.log().calls().size();
        track(from, direction);
        EXPECT_EQ(hostFrame(), to);
        EXPECT_LT(meanCornerError(to), 1.0f);
        const std::vector<A_long> written = streamWritesSince(host.log(), mark);
        EXPECT_EQ(std::count(written.begin(), written.end(), stateIndex()), 1) << "the state is written once";
        EXPECT_EQ(std::count(written.begin(), written.end(), indexOf(params::KeyframeParameters::get().keyframe)), 0)
            << "the keyframes were equal already";
        EXPECT_EQ(scaleValue(), 100.0);
        EXPECT_EQ(userKeyframes().size(), 1u) << "the keyframe stays the only one";
    }
}

TEST_F(TrackFrame, RotationsContinueAcrossAFullTurn)
{
    keyWithPins(4);
    const double tracked = rotationXKeys().at(4);
    key(*fx, params::ResultsParameters::get().rotationX, 4, tracked + 360.0);
    track(4, Direction::FORWARD);
    const double next = rotationXKeys().at(5);
    EXPECT_NEAR(next, tracked + 360.0, 30.0) << "continues the turn instead of jumping back";
}

TEST_F(TrackFrame, ATrackPastTheClipsEndWritesNothingAndKeepsTheTime)
{
    const int last = frameCount - 1;
    keyWithPins(last);
    const std::string stateBefore = stateText();
    const std::map<A_long, double> resultsBefore = rotationXKeys();
    comp->item->currentTime = layerTime(last);
    track(last, Direction::FORWARD);
    EXPECT_EQ(hostFrame(), last);
    EXPECT_EQ(stateText(), stateBefore);
    EXPECT_EQ(userKeyframes().size(), 1u);
    EXPECT_EQ(rotationXKeys(), resultsBefore);
}

// A damaged, truncated or missing analysis file would fail every later track while the record names
// it; the checked track forgets the record so the clip can be analysed again, the unchecked one keeps it.
TEST_F(TrackFrame, AnUnusableAnalysisFileClearsTheStoredAnalysis)
{
    keyWithPins(4);
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "disk-cache" / "TrackFrame";
    std::filesystem::create_directories(folder);
    host.preferences().setDiskCache(true, folder.string());
    const struct {
        const char* name;
        std::string content;
        bool exists;
    } cases[] = {
        {"garbage", "this is no analysis file", true},
        {"empty", "", true},
        {"missing", "", false},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder / (std::string(c.name) + ".precalc");
        std::filesystem::remove(file);
        if (c.exists) {
            std::ofstream(file, std::ios::binary) << c.content;
        }
        for (const bool checked : {false, true}) {
            storeAnalysis(file);
            const std::string message = failingTrack(4, checked);
            EXPECT_EQ(message.rfind("Open Analysis File Error: ", 0), 0u) << c.name << ": " << message;
            EXPECT_EQ(analysisStored(), !checked) << c.name << (checked ? " checked" : " unchecked");
        }
    }
    std::filesystem::remove_all(folder);
}

class TrackingJob : public TrackFrame {
protected:
    void SetUp() override
    {
        TrackFrame::SetUp();
        appkit::reset();
        framework::idleManager().start(idleCalls.lifetime());
    }
    void TearDown() override
    {
        if (!idleCalls.lifetime().isTerminated()) {
            idleCalls.terminate();
        }
        appkit::reset();
        TrackFrame::TearDown();
    }
    void start(A_long frame, Direction direction)
    {
        inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, direction); }, frame);
    }
    bool canStop(hostsim::EffectInstance* of = nullptr)
    {
        bool answer = false;
        inCommand(of ? *of : *fx, [&](PFEffect& effect) { answer = TrackingManager::get().canStop(effect); });
        return answer;
    }
    std::string context()
    {
        std::string text;
        inCommand(*fx, [&](PFEffect& effect) { text = ::components::eventContext(effect).text; });
        return text;
    }
    // Ticks until the job is gone; the limit only stops a job that never ends.
    int ticksUntilEnded(int limit = 200)
    {
        int ticks = 0;
        while (!framework::jobsStorage().empty() && ticks < limit) {
            host.tick();
            ++ticks;
        }
        return ticks;
    }
    // The running job's core tracker, as its record holds it.
    wn_SolidWatch* jobTracker()
    {
        wn_SolidWatch* handle = nullptr;
        inCommand(*fx, [&](PFEffect& effect) {
            handle = solidwatch::components::tracking::properties(effect).progressData()->tracker->handle().resource();
        });
        return handle;
    }
    // The frame the running job reported last.
    int progressFrame()
    {
        int frame = -1;
        inCommand(*fx, [&](PFEffect& effect) {
            frame = solidwatch::components::tracking::properties(effect).progressData()->currentFrame.frame;
        });
        return frame;
    }
    // Starts a job in a command that must fail; the message the host shows.
    std::string failingStart(A_long frame)
    {
        plugin->onEvent = [](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, Direction::FORWARD); };
        PF_EventExtra extra = host.makeEventExtra({});
        host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(frame));
        plugin->onEvent = nullptr;
        return host.lastReturnMessage();
    }
    void expectIdleAfterwards()
    {
        EXPECT_FALSE(canStop());
        EXPECT_EQ(context(), "DEFAULT");
        appkit::Event press{appkit::EventType::KeyDown, 0};
        EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "the stop hook is gone";
        EXPECT_TRUE(framework::jobsStorage().empty());
    }
    // Runs a job from frame 4 to its end, the host's "Rotation X" at 4 edited to `edited` once it has
    // started and `whileRunning` called then; checks that the job ends releasing everything it held.
    void runJobFrom4ToItsEnd(double edited, const std::function<void()>& whileRunning = [] {})
    {
        const std::size_t handles = utils::liveObjectHandles();
        start(4, Direction::FORWARD);
        wn_SolidWatch* const tracker = jobTracker();
        key(*fx, params::ResultsParameters::get().rotationX, 4, edited);
        whileRunning();
        EXPECT_LT(ticksUntilEnded(), 200);
        host.log().clearInjections();
        EXPECT_EQ(host.openUndoGroups, 0);
        expectIdleAfterwards();
        EXPECT_FALSE(liveTracker(tracker));
        EXPECT_EQ(utils::liveObjectHandles(), handles);
    }

    utils::LifetimeDefinition idleCalls;
};

TEST_F(TrackingJob, TracksToTheNextKeyframeOneFramePerTickAndWritesBackAtTheEnd)
{
    keyWithPins(4);
    keyWithPins(8);
    const std::map<A_long, double> before = rotationXKeys();
    const std::string stateBefore = stateText();
    const std::size_t handles = utils::liveObjectHandles();
    // The write-back leaves the slider and the user's keyframes alone, even where the tracker differs.
    stream(*fx, params::GeoManagerParameters::get().scale).value.one_d = 150.0;
    key(*fx, params::KeyframeParameters::get().keyframe, 15, 1.0);
    const std::map<A_long, double> keyframesBefore = userKeyframes();
    const std::size_t undoGroups = host.undoGroups.size();

    start(4, Direction::FORWARD);
    EXPECT_TRUE(canStop());
    EXPECT_EQ(context(), "DEFAULT") << "the job has not run yet";
    wn_SolidWatch* const tracker = jobTracker();
    EXPECT_TRUE(liveTracker(tracker));

    // One reported frame per tick, and no host write until the job ends.
    const std::size_t mark = host.log().calls().size();
    std::vector<int> reported;
    for (int tick = 0; tick < 3; ++tick) {
        host.tick();
        reported.push_back(progressFrame());
    }
    EXPECT_EQ(reported, (std::vector<int>{4, 5, 6})) << "the core reports the start frame first, then one a tick";
    EXPECT_EQ(context(), "RUNNING_TRACKING");
    EXPECT_TRUE(streamWritesSince(host.log(), mark).empty());
    EXPECT_EQ(host.undoGroups.size(), undoGroups);

    // A second start while the job lives is refused.
    EXPECT_EQ(failingStart(4), "Can't schedule more than one computation.");
    EXPECT_TRUE(canStop());

    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_EQ(std::vector<std::string>(host.undoGroups.begin() + static_cast<std::ptrdiff_t>(undoGroups),
                                       host.undoGroups.end()),
              std::vector<std::string>{"Track"});
    EXPECT_EQ(host.openUndoGroups, 0);
    for (int frame = 5; frame <= 7; ++frame) {
        EXPECT_LT(meanCornerError(frame), 1.0f) << "frame " << frame;
    }
    EXPECT_EQ(userKeyframes(), keyframesBefore);
    EXPECT_EQ(scaleValue(), 150.0);
    expectIdleAfterwards();
    EXPECT_FALSE(liveTracker(tracker)) << "the job's core tracker is gone";
    EXPECT_EQ(utils::liveObjectHandles(), handles);

    // One undo takes the whole write-back back.
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(rotationXKeys(), before);
    EXPECT_EQ(stateText(), stateBefore);
}

TEST_F(TrackingJob, StopBeforeAnyFrameStillWritesBack)
{
    keyWithPins(4);
    keyWithPins(8);
    const double stored = rotationXKeys().at(4);
    start(4, Direction::FORWARD);
    wn_SolidWatch* const tracker = jobTracker();
    // The job holds its own copy: a host edit meanwhile is overwritten by the write-back.
    key(*fx, params::ResultsParameters::get().rotationX, 4, stored + 10.0);
    inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().stopTracking(effect); });
    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_EQ(rotationXKeys().count(5), 0u) << "nothing was tracked";
    EXPECT_NEAR(rotationXKeys().at(4), stored, 1e-3) << "the copy was written back";
    expectIdleAfterwards();
    EXPECT_FALSE(liveTracker(tracker));
}

// The endings that fail: the message the user is shown, whether the job's copy reaches the host, and
// whether the stored analysis is forgotten. Each ends with the job and everything it held released.
TEST_F(TrackingJob, AFailingJobShowsItsFailureAndWritesBackUnlessTheAnalysisFileFailed)
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "disk-cache" / "Endings";
    std::filesystem::create_directories(folder);
    host.preferences().setDiskCache(true, folder.string());
    const struct {
        const char* name;
        // Before the start.
        std::function<void()> arrange;
        std::string shown; // the start of the message the user sees
        bool copyWritten; // the copy's results replace a host edit made during the run
    } cases[] = {
        {"an analysis file deleted before the first resume",
         [&] { storeAnalysis(folder / "deleted.precalc"); }, "Open Analysis File Error: ", false},
        // The core fails to track without the frame's image.
        {"an image the host fails to render",
         [&] { host.log().failOn("AEGP_RenderAndCheckoutLayerFrame", A_Err_GENERIC, 1, 100); },
         "Error: There are not enough features to track the object from frame 4 to frame 5.", true},
        // The job writes no keyframes before its write-back, whose result batch is the first.
        {"a failure inside the write-back", [&] { host.log().failOn("AEGP_StartAddKeyframes", A_Err_GENERIC); },
         "1:", false},
    };
    std::vector<std::string> shown;
    plugin->transform = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            shown.push_back(e.what());
        }
        return failure;
    };
    keyWithPins(4);
    keyWithPins(12);
    const double stored = rotationXKeys().at(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        c.arrange();
        runJobFrom4ToItsEnd(stored + 10.0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind(c.shown, 0), 0u) << shown[0];
        EXPECT_NEAR(rotationXKeys().at(4), c.copyWritten ? stored : stored + 10.0, 1e-3);
        EXPECT_FALSE(analysisStored()) << "forgotten, or never stored";
        key(*fx, params::ResultsParameters::get().rotationX, 4, stored);
    }
    host.preferences().setDiskCache(false, folder.string());
    std::filesystem::remove_all(folder);
}

// Results tracked over a failing analysis file stay dropped when forgetting the analysis or showing the
// failure fails in turn (here the host's generic call for it).
TEST_F(TrackingJob, AnAnalysisFileFailureWhoseReportFailsStillWritesNothingBack)
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "disk-cache" / "FailingReport";
    std::filesystem::create_directories(folder);
    host.preferences().setDiskCache(true, folder.string());
    keyWithPins(4);
    keyWithPins(12);
    const double stored = rotationXKeys().at(4);
    // The job's generic calls, each block's call after the one that asks the instance for its token:
    // the look-up that waits for live data (1), entering its context (2, 3), storing its stop hook (4,
    // 5), forgetting the analysis (6, 7), and the report (8 finds the instance, 9 and 10 remove the stop
    // hook, 11 and 12 report).
    const struct {
        const char* name;
        int failingCall;
        bool analysisKept; // shows that the failure fell on the call meant
    } cases[] = {{"forgetting the analysis fails", 7, true}, {"the report fails", 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeAnalysis(folder / "deleted.precalc");
        runJobFrom4ToItsEnd(stored + 10.0,
                            [&] { host.log().failOn("AEGP_EffectCallGeneric", A_Err_GENERIC, c.failingCall); });
        EXPECT_NEAR(rotationXKeys().at(4), stored + 10.0, 1e-3) << "the job's copy was written back";
        EXPECT_EQ(analysisStored(), c.analysisKept);
        key(*fx, params::ResultsParameters::get().rotationX, 4, stored);
    }
    host.preferences().setDiskCache(false, folder.string());
    std::filesystem::remove_all(folder);
}

// A start refused by a running job is tested above; this one fails on its own when it reads the state,
// after the copy and the core tracker were made.
TEST_F(TrackingJob, AStartThatFailsWhileBuildingLeavesNothingBehind)
{
    keyWithPins(4);
    keyWithPins(12);
    const std::size_t handles = utils::liveObjectHandles();
    // Handles locked by the start: its sequence data, a stored value before the copy, one inside the
    // core while it makes the tracker, then the state.
    host.log().failOn("host_lock_handle", A_Err_GENERIC, 4);
    EXPECT_EQ(failingStart(4), "The host could not lock an arbitrary value handle.");
    expectIdleAfterwards();
    EXPECT_EQ(utils::liveObjectHandles(), handles) << "no record stored";

    // Nothing stands in the way of the next start.
    start(4, Direction::FORWARD);
    EXPECT_TRUE(canStop());
    inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().stopTracking(effect); });
    EXPECT_LT(ticksUntilEnded(), 200);
    expectIdleAfterwards();
}

TEST_F(TrackingJob, AnInstanceDeletedMidRunEndsTheJobAndFreesEverything)
{
    keyWithPins(4);
    keyWithPins(12);
    const std::size_t handles = utils::liveObjectHandles();
    start(4, Direction::FORWARD);
    wn_SolidWatch* const tracker = jobTracker();
    host.tick();
    host.tick();
    host.removeEffect(*fx);
    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_TRUE(framework::jobsStorage().empty());
    appkit::Event press{appkit::EventType::LeftMouseDown, 0};
    EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "the job removed its monitor";
    EXPECT_EQ(utils::liveObjectHandles(), handles) << "the record's handle was released";
    EXPECT_FALSE(liveTracker(tracker));
}

// A track asked for just before the host quits has not started when the death hook comes. It ends
// there, while the host is still there, writing back as a track stopped before its first frame does,
// and leaves nothing for the end of the process. The hook's order: the jobs go, then the idle calls.
TEST_F(TrackingJob, ATrackThatNeverStartedEndsAtTheDeathHook)
{
    keyWithPins(4);
    keyWithPins(8);
    const double stored = rotationXKeys().at(4);
    const std::size_t handles = utils::liveObjectHandles();
    const std::size_t undoGroups = host.undoGroups.size();
    start(4, Direction::FORWARD);
    wn_SolidWatch* const tracker = jobTracker();
    key(*fx, params::ResultsParameters::get().rotationX, 4, stored + 10.0);
    framework::dropJobsWhenEnded(idleCalls.lifetime());

    idleCalls.terminate();
    EXPECT_TRUE(framework::jobsStorage().empty());
    EXPECT_EQ(std::vector<std::string>(host.undoGroups.begin() + static_cast<std::ptrdiff_t>(undoGroups),
                                       host.undoGroups.end()),
              std::vector<std::string>{"Track"});
    EXPECT_NEAR(rotationXKeys().at(4), stored, 1e-3) << "the copy was written back";
    EXPECT_FALSE(canStop());
    EXPECT_FALSE(liveTracker(tracker));
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// A press while the instance's data is flat (a save whose host runs idle ticks before it sets the data
// up again) is kept: the track stops at its first step once the instance is back.
TEST_F(TrackingJob, AStopPressedWhileTheDataIsFlatStopsTheTrackOnceTheInstanceIsBack)
{
    keyWithPins(4);
    keyWithPins(12);
    start(4, Direction::FORWARD);
    host.tick();
    host.tick();
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, fx), PF_Err_NONE);
    appkit::Event press{appkit::EventType::KeyDown, 0};
    EXPECT_EQ(appkit::dispatchEvent(&press), nullptr) << "swallowed";
    for (int tick = 0; tick < 3; ++tick) {
        host.tick();
    }
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, fx), PF_Err_NONE);
    EXPECT_LE(ticksUntilEnded(), 2) << "stopped at the next step";
    const std::map<A_long, double> after = rotationXKeys();
    EXPECT_EQ(after.count(5), 1u);
    EXPECT_EQ(after.count(11), 0u) << "stopped before the next keyframe";
    expectIdleAfterwards();
}

// A duplicate made while the source tracks comes back with the source's session data, the number of
// its running track's record included; tracking the duplicate leaves the source's track alone.
TEST_F(TrackingJob, TrackingADuplicateLeavesTheSourcesRunningTrackAlone)
{
    keyWithPins(4);
    keyWithPins(8);
    const std::size_t handles = utils::liveObjectHandles();
    start(4, Direction::FORWARD);
    host.tick();
    host.tick();
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    EXPECT_TRUE(canStop());
    EXPECT_FALSE(canStop(&copy)) << "the running track is the source's";

    inCommand(
        copy, [&](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, Direction::FORWARD); }, 4);
    EXPECT_TRUE(canStop()) << "the source's Stop stays on";
    EXPECT_TRUE(canStop(&copy));
    EXPECT_LT(ticksUntilEnded(), 200);

    for (hostsim::EffectInstance* instance : {fx, &copy}) {
        SCOPED_TRACE(instance == fx ? "source" : "copy");
        const std::map<A_long, double> tracked = keys(*instance, params::ResultsParameters::get().rotationX);
        EXPECT_EQ(tracked.size(), 5u) << "keyframes 4 and 8, frames 5 to 7 between";
        for (const clip::PointsError& error : cornerErrors({5, 6, 7}, instance)) {
            EXPECT_LT(error.mean, 1.0f);
        }
        EXPECT_FALSE(canStop(instance));
    }
    host.removeEffect(copy);
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// The frames of the results' "Rotation X" keys of an instance.
std::vector<A_long> framesOf(const std::map<A_long, double>& keys)
{
    std::vector<A_long> frames;
    for (const auto& entry : keys) {
        frames.push_back(entry.first);
    }
    return frames;
}

// Effects move on the layer while a track runs: one above is deleted, or the list is reordered. The
// layer holds X, A and B, all of this effect: A tracks from 4 to its keyframe at 12, B holds results of
// its own at 4, 5 and 12. The track stays A's; B's results, state and undo history stay as they were.
TEST_F(TrackingJob, ATrackStaysWithItsInstanceWhenTheLayersEffectsMove)
{
    keyWithPins(4);
    keyWithPins(12);
    const params::ParamId& rotationX = params::ResultsParameters::get().rotationX;
    const struct {
        const char* name;
        std::function<void(hostsim::EffectInstance& x, hostsim::EffectInstance& b)> change;
    } changes[] = {
        {"X deleted", [&](hostsim::EffectInstance& x, hostsim::EffectInstance&) { host.removeEffect(x); }},
        {"A moved below B", [&](hostsim::EffectInstance&, hostsim::EffectInstance&) { host.moveEffect(*fx, 2); }},
        {"B moved to the top", [&](hostsim::EffectInstance&, hostsim::EffectInstance& b) { host.moveEffect(b, 0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        hostsim::EffectInstance& b = host.duplicateEffect(*fx);
        inCommand(
            b, [&](PFEffect& effect) { TrackingManager::get().trackFrame(effect, Direction::FORWARD); }, 4);
        hostsim::EffectInstance& x = host.duplicateEffect(*fx);
        host.moveEffect(x, 0);
        const std::map<A_long, double> resultsOfB = keys(b, rotationX);
        ASSERT_EQ(framesOf(resultsOfB), (std::vector<A_long>{4, 5, 12}));
        const std::string stateOfB = stateText(&b);
        const std::size_t handles = utils::liveObjectHandles();
        const std::size_t undoGroups = host.undoGroups.size();

        start(4, Direction::FORWARD);
        host.tick();
        host.tick();
        c.change(x, b);
        EXPECT_LT(ticksUntilEnded(), 200);

        EXPECT_EQ(framesOf(rotationXKeys()), (std::vector<A_long>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
        for (const clip::PointsError& error : cornerErrors({5, 8, 11})) {
            EXPECT_LT(error.mean, 1.0f);
        }
        EXPECT_EQ(keys(b, rotationX), resultsOfB);
        EXPECT_TRUE(stateText(&b) == stateOfB) << "B's state is unchanged";
        EXPECT_EQ(std::vector<std::string>(host.undoGroups.begin() + static_cast<std::ptrdiff_t>(undoGroups),
                                           host.undoGroups.end()),
                  std::vector<std::string>{"Track"});
        expectIdleAfterwards();
        EXPECT_FALSE(canStop(&b));
        EXPECT_EQ(utils::liveObjectHandles(), handles);

        // The one undo step is A's.
        ASSERT_TRUE(host.revertLastUndoGroup());
        EXPECT_EQ(framesOf(rotationXKeys()), (std::vector<A_long>{4, 12}));
        EXPECT_EQ(keys(b, rotationX), resultsOfB);
        host.removeEffect(b);
        host.removeEffect(x);
    }
}

// The stop hook's press reaches the instance that tracks, moved up by the deletion of the effect above.
TEST_F(TrackingJob, AKeyPressStopsTheTrackOfAnInstanceMovedByADeletion)
{
    keyWithPins(4);
    keyWithPins(12);
    hostsim::EffectInstance& above = host.duplicateEffect(*fx);
    host.moveEffect(above, 0);
    start(4, Direction::FORWARD);
    host.tick();
    host.tick();
    host.removeEffect(above);
    appkit::Event press{appkit::EventType::KeyDown, 0};
    EXPECT_EQ(appkit::dispatchEvent(&press), nullptr) << "swallowed";
    EXPECT_LE(ticksUntilEnded(), 2) << "stopped at the next step";
    const std::map<A_long, double> after = rotationXKeys();
    EXPECT_EQ(after.count(5), 1u);
    EXPECT_EQ(after.count(11), 0u) << "stopped before the next keyframe";
    expectIdleAfterwards();
}

// A tracks from 12 to its keyframe at 19; its duplicate B, made meanwhile, tracks from 4 to 12; then A
// is deleted. A's track ends writing nowhere, and B's own track runs to its end with nothing of A's.
TEST_F(TrackingJob, DeletingASourceMidTrackLeavesItsDuplicatesOwnTrackWhole)
{
    keyWithPins(4);
    keyWithPins(12);
    keyWithPins(19);
    const std::size_t handles = utils::liveObjectHandles();
    start(12, Direction::FORWARD);
    host.tick();
    host.tick();
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    inCommand(
        copy, [&](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, Direction::FORWARD); }, 4);
    host.tick();
    const std::size_t undoGroups = host.undoGroups.size();
    host.removeEffect(*fx);
    EXPECT_LT(ticksUntilEnded(), 200);

    EXPECT_EQ(framesOf(keys(copy, params::ResultsParameters::get().rotationX)),
              (std::vector<A_long>{4, 5, 6, 7, 8, 9, 10, 11, 12, 19}))
        << "B's own frames, none of A's from 13 on";
    for (const clip::PointsError& error : cornerErrors({5, 8, 11}, &copy)) {
        EXPECT_LT(error.mean, 1.0f);
    }
    EXPECT_EQ(std::vector<std::string>(host.undoGroups.begin() + static_cast<std::ptrdiff_t>(undoGroups),
                                       host.undoGroups.end()),
              std::vector<std::string>{"Track"})
        << "B's write-back only";
    EXPECT_FALSE(canStop(&copy));
    appkit::Event press{appkit::EventType::KeyDown, 0};
    EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "both monitors are gone";
    host.removeEffect(copy);
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// Both instances of a duplicate made mid-track are set up again from the same flat data; whichever the
// host sets up first, the running track stays the source's and the copy starts without one.
TEST_F(TrackingJob, ADuplicateMadeMidTrackStartsWithoutTheTrackInEitherSetUpOrder)
{
    keyWithPins(4);
    keyWithPins(12);
    for (const auto order : {hostsim::Host::ResetupOrder::SourceFirst, hostsim::Host::ResetupOrder::CopyFirst}) {
        SCOPED_TRACE(order == hostsim::Host::ResetupOrder::SourceFirst ? "source first" : "copy first");
        start(4, Direction::FORWARD);
        host.tick();
        host.tick();
        hostsim::EffectInstance& copy = host.duplicateEffect(*fx, order);
        EXPECT_TRUE(canStop());
        EXPECT_FALSE(canStop(&copy));
        EXPECT_LT(ticksUntilEnded(), 200);

        EXPECT_EQ(framesOf(rotationXKeys()), (std::vector<A_long>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_EQ(framesOf(keys(copy, params::ResultsParameters::get().rotationX)), (std::vector<A_long>{4, 12}));
        expectIdleAfterwards();
        ASSERT_TRUE(host.revertLastUndoGroup());
        host.removeEffect(copy);
    }
}

// Two frames into a track the host quits: the death hook ends the track as a stop does, while the
// host is still there. The frames tracked are written back, and the monitor, the record, the core
// tracker and the instance's running state all go.
TEST_F(TrackingJob, ATrackThatHasStartedEndsAtTheDeathHookAsAStopDoes)
{
    keyWithPins(4);
    keyWithPins(12);
    const std::size_t handles = utils::liveObjectHandles();
    const std::size_t undoGroups = host.undoGroups.size();
    start(4, Direction::FORWARD);
    wn_SolidWatch* const tracker = jobTracker();
    host.tick();
    host.tick();
    framework::dropJobsWhenEnded(idleCalls.lifetime());

    idleCalls.terminate();
    EXPECT_EQ(std::vector<std::string>(host.undoGroups.begin() + static_cast<std::ptrdiff_t>(undoGroups),
                                       host.undoGroups.end()),
              std::vector<std::string>{"Track"});
    const std::map<A_long, double> after = rotationXKeys();
    EXPECT_EQ(after.count(5), 1u);
    EXPECT_LT(meanCornerError(5), 1.0f);
    EXPECT_EQ(after.count(11), 0u);
    expectIdleAfterwards();
    EXPECT_FALSE(liveTracker(tracker));
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// Tracks from the keyframe at 4 to the one at 12 on a layer that holds another instance of the effect,
// `above` the one that tracks.
class TrackingJobOnAMovingLayer : public TrackingJob {
protected:
    // The keys of the six result streams of the instance that tracks.
    std::vector<std::map<A_long, double>> resultKeys()
    {
        const params::ResultsParameters& results = params::ResultsParameters::get();
        std::vector<std::map<A_long, double>> all;
        for (const params::ParamId* id : {&results.positionX, &results.positionY, &results.positionZ,
                                          &results.rotationX, &results.rotationY, &results.rotationZ}) {
            all.push_back(keys(*fx, *id));
        }
        return all;
    }
    // The keys an undisturbed track from 4 to the keyframe at 12 writes; the track is undone after.
    std::vector<std::map<A_long, double>> undisturbedTrack()
    {
        start(4, Direction::FORWARD);
        EXPECT_LT(ticksUntilEnded(), 200);
        std::vector<std::map<A_long, double>> tracked = resultKeys();
        EXPECT_EQ(framesOf(tracked[3]), (std::vector<A_long>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_TRUE(host.revertLastUndoGroup());
        return tracked;
    }
    // The messages shown to the user since the `mark`th.
    std::vector<std::string> shownSince(std::size_t mark) const
    {
        const std::vector<std::string> shown = host.shownMessages();
        return std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(mark), shown.end());
    }
    // How many calls of each name the host gets in one idle tick.
    std::map<std::string, int> callsInATick(const std::vector<std::string>& names)
    {
        const std::size_t mark = host.log().calls().size();
        host.tick();
        const std::vector<hostsim::Call> calls = host.log().calls();
        std::map<std::string, int> counts;
        for (const std::string& name : names) {
            counts[name] =
                static_cast<int>(std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end(),
                                               [&](const hostsim::Call& call) { return call.name == name; }));
        }
        return counts;
    }

    void SetUp() override
    {
        TrackingJob::SetUp();
        keyWithPins(4);
        keyWithPins(12);
        // The layer holds `above` and the instance that tracks, both of this effect.
        above = &host.duplicateEffect(*fx);
        host.moveEffect(*above, 0);
    }

    hostsim::EffectInstance* above = nullptr;
};

// The host may flatten an instance's data (a save) and set it up again only later. A tick that meets
// flat data where the track looks for its instance, its own or that of the effect it asks first after
// a move, leaves its step to the next tick: the track ends as an undisturbed one does, and nobody is
// shown a message.
TEST_F(TrackingJobOnAMovingLayer, ATickThatMeetsFlatDataLeavesItsStepToTheNextOne)
{
    const std::vector<std::map<A_long, double>> undisturbed = undisturbedTrack();
    const struct {
        const char* name;
        hostsim::EffectInstance* flat;
        bool moved; // the instance moves to the top, so `above` stands at its kept index
    } cases[] = {{"its own data", fx, false}, {"the data of the effect asked first after a move", above, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t shown = host.shownMessages().size();
        start(4, Direction::FORWARD);
        host.tick();
        host.tick();
        if (c.moved) {
            host.moveEffect(*fx, 0);
        }
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, c.flat), PF_Err_NONE);
        host.tick();
        host.tick();
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, c.flat), PF_Err_NONE);
        EXPECT_LT(ticksUntilEnded(), 200);

        EXPECT_EQ(resultKeys(), undisturbed);
        EXPECT_EQ(shownSince(shown), std::vector<std::string>{});
        expectIdleAfterwards();
        ASSERT_TRUE(host.revertLastUndoGroup());
        host.moveEffect(*fx, 1);
    }
}

// A tracks beside B, another instance of this effect, and is deleted mid-track. Whatever B's data is,
// flat or missing, the track of a gone instance ends at once and releases everything: flat data is A's
// only when A's own record was flattened into it.
TEST_F(TrackingJobOnAMovingLayer, ATrackWhoseInstanceIsGoneEndsWhateverItsNeighboursDataIs)
{
    hostsim::EffectInstance* const kept = fx;
    hostsim::EffectInstance* bare = nullptr;
    const struct {
        const char* name;
        // Done to B (and A) between A's second step and A's deletion.
        std::function<void()> disturb;
        // Done to B once A's track has ended.
        std::function<void()> restore;
    } cases[] = {
        {"a save flattened both, the host runs idle ticks before it sets them up again",
         [&] {
             ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, above), PF_Err_NONE);
             ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, fx), PF_Err_NONE);
             host.tick();
         },
         [&] { ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, above), PF_Err_NONE); }},
        {"B alone is flat", [&] { ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, above), PF_Err_NONE); },
         [&] { ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, above), PF_Err_NONE); }},
        {"B holds no sequence data", [&] { bare = &host.addInstance(*layer, *type); },
         [&] { host.removeEffect(*bare); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx = &host.duplicateEffect(*kept); // A, with the keyframes at 4 and 12
        const std::size_t handles = utils::liveObjectHandles();
        start(4, Direction::FORWARD);
        wn_SolidWatch* const tracker = jobTracker();
        host.tick();
        host.tick();
        c.disturb();
        host.removeEffect(*fx);
        fx = kept;

        EXPECT_LE(ticksUntilEnded(), 2) << "ended at its next step";
        EXPECT_TRUE(framework::jobsStorage().empty());
        EXPECT_FALSE(liveTracker(tracker));
        EXPECT_EQ(utils::liveObjectHandles(), handles) << "the record's handle was released";
        appkit::Event press{appkit::EventType::LeftMouseDown, 0};
        EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "the job removed its monitor";
        c.restore();
    }
}

// Each step of a track looks for its instance where it found it last: after a move, the steps that
// follow the first ask the host as much as the steps before the move did.
TEST_F(TrackingJobOnAMovingLayer, AfterAMoveEachStepAsksWhereItsInstanceWasFoundLast)
{
    const std::vector<std::string> lookups = {"AEGP_GetStreamName", "AEGP_EffectCallGeneric"};
    start(4, Direction::FORWARD);
    host.tick();
    const std::map<std::string, int> undisturbed = callsInATick(lookups);
    host.moveEffect(*fx, 0);
    const std::map<std::string, int> firstAfterTheMove = callsInATick(lookups);
    EXPECT_GT(firstAfterTheMove.at("AEGP_EffectCallGeneric"), undisturbed.at("AEGP_EffectCallGeneric"))
        << "the first step asks `above` at the kept index";
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(callsInATick(lookups), undisturbed) << "step " << step << " after the first";
    }
    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_EQ(framesOf(rotationXKeys()), (std::vector<A_long>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// A host failure while a step looks for its instance (here in the first read of the step that follows
// two) is no sign that the instance is gone: the user is shown the error as it is, and the frames
// tracked so far are written back.
TEST_F(TrackingJobOnAMovingLayer, AHostErrorWhileAStepLooksForItsInstanceIsShownAsItIs)
{
    const struct {
        const char* call;
        A_Err code;
    } failures[] = {{"AEGP_GetStreamName", A_Err_GENERIC},
                    {"AEGP_GetStreamName", A_Err_PARAMETER},
                    {"AEGP_GetNewEffectStreamByIndex", A_Err_ALLOC}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.call) + " " + std::to_string(failure.code));
        const std::size_t shown = host.shownMessages().size();
        start(4, Direction::FORWARD);
        host.tick();
        host.tick();
        host.log().failOn(failure.call, failure.code);
        EXPECT_LT(ticksUntilEnded(), 200);

        EXPECT_EQ(shownSince(shown), std::vector<std::string>{std::to_string(failure.code) + ": "});
        EXPECT_EQ(framesOf(rotationXKeys()), (std::vector<A_long>{4, 5, 12}))
            << "the frame tracked in the two steps before the failure, beside the keyframes";
        EXPECT_LT(meanCornerError(5), 1.0f);
        expectIdleAfterwards();
        ASSERT_TRUE(host.revertLastUndoGroup());
    }
}

// The zoom focal lengths of the write-back, on a 1920-wide composition with the custom camera on 36 mm
// film. A job from the clip's last frame ends at once and writes back the keyframe there.
class TrackingJobZoom : public StateFixture {
protected:
    static constexpr int frameCount = 20;

    TrackingJobZoom() : StateFixture({1920, 1080}) {}

    void SetUp() override
    {
        StateFixture::SetUp();
        appkit::reset();
        framework::idleManager().start(idleCalls.lifetime());
        layer->duration = {frameCount, 30};
        inCommand(*fx, [&](PFEffect& effect) {
            effect.paramArray()
                .get(cameraIds().sourceBackend)
                .toArbitrary<std::shared_ptr<solidwatch::actions::camera::CameraSource>>()
                ->setPrimitiveDisposableValue(solidwatch::actions::camera::CameraSource::custom());
        });
    }
    void TearDown() override
    {
        idleCalls.terminate();
        appkit::reset();
        StateFixture::TearDown();
    }

    static const params::SolidWatchParams::CameraManager& cameraIds()
    {
        return params::SolidWatchParams::CameraManager::get();
    }
    void commitLens(::components::camera::CameraManager::EstimationMode mode)
    {
        stream(*fx, cameraIds().committedEstimationMode).value.one_d = framework::requireRawIndexOf(
            ::components::camera::CameraManager::get().estimationModeLayout,
            framework::PopupOptionID{static_cast<std::int32_t>(mode)});
    }
    std::map<A_long, double> zoomKeys()
    {
        return keys(*fx, params::SolidWatchParams::CameraManager::FocalLength::get().zoom);
    }

    utils::LifetimeDefinition idleCalls;
};

TEST_F(TrackingJobZoom, FocalLengthsAreWrittenOnlyForAZoomLensTrackedWithItsFocalLength)
{
    using Mode = ::components::camera::CameraManager::EstimationMode;
    const int last = frameCount - 1;
    const params::ParamId& zoom = params::SolidWatchParams::CameraManager::FocalLength::get().zoom;
    const struct {
        Mode lens;
        bool trackWithFocalLength;
        bool written;
    } cases[] = {
        {Mode::ZOOM, true, true},
        {Mode::ZOOM, false, false},
        {Mode::FIXED, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << (c.lens == Mode::ZOOM) << ", tracked with it "
                                        << c.trackWithFocalLength);
        // The tracker takes the choice only under the zoom lens.
        commitLens(Mode::ZOOM);
        inCommand(*fx, [&](PFEffect& effect) {
            provider().mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
                tracker.setTrackWithFocalLength(c.trackWithFocalLength);
                if (tracker.keyframes().empty()) {
                    tracker.setKeyframe(utils::Frame{last}, inFront);
                }
            });
        });
        commitLens(c.lens);
        // 37.5 mm at the last frame, between its neighbours' keys: the copy holds 2000 px there.
        stream(*fx, zoom).keys.clear();
        key(*fx, zoom, last - 1, 30.0);
        key(*fx, zoom, last + 1, 45.0);

        inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, Direction::FORWARD); },
                  last);
        for (int tick = 0; tick < 200 && !framework::jobsStorage().empty(); ++tick) {
            host.tick();
        }
        ASSERT_TRUE(framework::jobsStorage().empty());

        std::map<A_long, double> expected{{last - 1, 30.0}, {last + 1, 45.0}};
        if (c.written) {
            // Pixels over the composition's width times the film size, in single precision.
            expected[last] = 2000.0f / 1920.0f * 36.0f;
        }
        EXPECT_EQ(zoomKeys(), expected);
    }
}

// The flags of the seven buttons, in panel order, as a panel built at `frame` shows them.
struct ControlFlags {
    std::vector<bool> tracking; // the five icon buttons
    std::vector<bool> refinement;
    friend bool operator==(const ControlFlags&, const ControlFlags&) = default;
};

class TrackingControls : public TrackingJob {
protected:
    ControlFlags built(A_long frame)
    {
        framework::Toolbar toolbar;
        inCommand(*fx, [&](PFEffect& effect) {
            utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                TrackingManager::get().layout(toolbar, effect,
                                              solidwatch::state::SolidWatchManager::useSolidWatch(effect, lifetime));
            });
        }, frame);
        EXPECT_EQ(toolbar.children.size(), 2u);
        ControlFlags flags;
        const auto& icons = dynamic_cast<framework::Group&>(*toolbar.children.at(0)).children;
        const auto& texts = dynamic_cast<framework::Group&>(*toolbar.children.at(1)).children;
        for (const auto& child : icons) {
            flags.tracking.push_back(dynamic_cast<const framework::IconButton&>(*child).enabled);
        }
        for (const auto& child : texts) {
            flags.refinement.push_back(dynamic_cast<const framework::TextButton&>(*child).enabled);
        }
        return flags;
    }
};

TEST_F(TrackingControls, ButtonsInPanelOrderWithTheirIconsAndTexts)
{
    framework::Toolbar toolbar;
    inCommand(*fx, [&](PFEffect& effect) {
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            TrackingManager::get().layout(toolbar, effect,
                                          solidwatch::state::SolidWatchManager::useSolidWatch(effect, lifetime));
        });
    });
    const auto& ids = params::SolidWatchParams::Toolbar::get();
    const struct {
        params::ParamId id;
        framework::Icon icon;
        std::string tooltip;
    } icons[] = {
        {ids.trackFrameBackward, framework::Icon::TrackLeftFrame, "Track one frame backwards"},
        {ids.trackBackward, framework::Icon::TrackLeft,
         "Track backwards until the previous keyframe or the first frame is reached"},
        {ids.trackStop, framework::Icon::Stop, "Stop tracking"},
        {ids.trackForward, framework::Icon::TrackRight,
         "Track forward until the next keyframe or the last frame is reached"},
        {ids.trackFrameForward, framework::Icon::TrackRightFrame, "Track one frame forward"},
    };
    const auto& group = dynamic_cast<framework::Group&>(*toolbar.children.at(0)).children;
    ASSERT_EQ(group.size(), 5u);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto& button = dynamic_cast<const framework::IconButton&>(*group[i]);
        EXPECT_EQ(button.paramId, icons[i].id);
        EXPECT_EQ(button.icon, icons[i].icon) << i;
        EXPECT_EQ(button.tooltip, icons[i].tooltip);
        EXPECT_TRUE(button.onClick);
    }
    const auto& texts = dynamic_cast<framework::Group&>(*toolbar.children.at(1)).children;
    ASSERT_EQ(texts.size(), 2u);
    const auto& refine = dynamic_cast<const framework::TextButton&>(*texts[0]);
    const auto& refineAll = dynamic_cast<const framework::TextButton&>(*texts[1]);
    EXPECT_EQ(std::tuple(refine.paramId, refine.text, refine.tooltip),
              std::tuple(ids.refine, std::string("Refine"),
                         std::string("Refine tracking between closest keyframes using\nposition in both keyframes")));
    EXPECT_EQ(std::tuple(refineAll.paramId, refineAll.text, refineAll.tooltip),
              std::tuple(ids.refineAll, std::string("Refine all"), std::string("Refine tracking between all keyframes")));
}

// At frame 8 between keyframes 4 and 12, where both groups would be on: the cases that turn them off
// and the things that must not matter.
TEST_F(TrackingControls, GeometryTheRecordAndAnUnreadAnalysisDecideTheFlags)
{
    keyWithPins(4);
    keyWithPins(12);
    const auto& source = params::SolidWatchParams::GeoManager::get().source;
    const std::filesystem::path missing = std::filesystem::path(std::getenv("HOME")) / "missing.precalc";
    const struct {
        const char* name;
        bool geometry;
        bool running; // a running track's record is stored
        bool brokenAnalysis; // a stored analysis whose file is missing, with the disk cache off
        ControlFlags flags;
    } cases[] = {
        {"no geometry", false, false, false, {{false, false, false, false, false}, {false, false}}},
        {"no geometry, a record", false, true, false, {{false, false, true, false, false}, {false, false}}},
        {"the disk cache off: the analysis is never read", true, false, true,
         {{true, true, false, true, true}, {true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream(*fx, source).value.one_d =
            static_cast<int>(c.geometry ? GeoManager::SourceOption::PRIMITIVE : GeoManager::SourceOption::FILE) + 1;
        utils::ObjectHandle record = 0;
        inCommand(*fx, [&](PFEffect& effect) {
            record = solidwatch::components::tracking::properties(effect).setProgressData(
                c.running ? std::make_shared<solidwatch::components::tracking::ProgressData>() : nullptr);
        });
        if (c.brokenAnalysis) {
            storeAnalysis(missing);
        }
        EXPECT_EQ(built(8), c.flags);
        inCommand(*fx, [&](PFEffect& effect) {
            solidwatch::components::tracking::properties(effect).endProgressData(record);
        });
    }
}

TEST_F(TrackingControls, EnabledStatesFollowKeyframesJobAndAnalysis)
{
    const std::vector<bool> on(5, true);
    const std::vector<bool> onButStop{true, true, false, true, true};
    keyWithPins(4);
    EXPECT_EQ(built(4), (ControlFlags{onButStop, {false, false}})) << "one keyframe: no refinement";
    keyWithPins(12);
    for (const auto& [frame, refinement] : {std::pair{3, false}, std::pair{4, true}, std::pair{12, true},
                                            std::pair{13, false}}) {
        EXPECT_EQ(built(frame).refinement, std::vector<bool>(2, refinement)) << "frame " << frame;
    }

    // A running job: the tracking buttons off, Stop on, refinement by its own flag.
    start(4, Direction::FORWARD);
    EXPECT_EQ(built(8), (ControlFlags{{false, false, true, false, false}, {true, true}}));
    // Stop's click cancels the job; a stale click afterwards changes nothing.
    framework::Toolbar toolbar;
    inCommand(*fx, [&](PFEffect& effect) {
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            TrackingManager::get().layout(toolbar, effect,
                                          solidwatch::state::SolidWatchManager::useSolidWatch(effect, lifetime));
        });
    });
    const auto& stop = dynamic_cast<const framework::IconButton&>(
        *dynamic_cast<framework::Group&>(*toolbar.children.at(0)).children.at(2));
    inCommand(*fx, [&](PFEffect& effect) { stop.onClick(effect); });
    EXPECT_LT(ticksUntilEnded(), 200);
    inCommand(*fx, [&](PFEffect& effect) { stop.onClick(effect); });
    EXPECT_EQ(built(8), (ControlFlags{onButStop, {true, true}}));

    // The disk cache on without a current analysis: tracking and refinement off.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "disk-cache" / "Controls";
    std::filesystem::create_directories(folder);
    host.preferences().setDiskCache(true, folder.string());
    EXPECT_EQ(built(8), (ControlFlags{{false, false, false, false, false}, {false, false}}));
    host.preferences().setDiskCache(false, folder.string());
    std::filesystem::remove_all(folder);
}

// Stopped by the effect (the composition window's events) or by a press the stop hook swallows.
TEST_F(TrackingJob, StopMidRunEndsTheJobAtOnceAndKeepsTheFramesTrackedSoFar)
{
    keyWithPins(4);
    keyWithPins(12);
    const struct {
        const char* name;
        std::function<void()> stop;
    } stops[] = {
        {"stopTracking",
         [&] { inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().stopTracking(effect); }); }},
        {"a key press",
         [&] {
             appkit::Event press{appkit::EventType::KeyDown, 0};
             EXPECT_EQ(appkit::dispatchEvent(&press), nullptr) << "swallowed";
         }},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        start(4, Direction::FORWARD);
        wn_SolidWatch* const tracker = jobTracker();
        host.tick();
        host.tick();
        c.stop();
        // Far from the keyframe at 12: the job ends by the stop, at the next step.
        EXPECT_LE(ticksUntilEnded(), 2);
        const std::map<A_long, double> after = rotationXKeys();
        EXPECT_EQ(after.count(5), 1u);
        EXPECT_LT(meanCornerError(5), 1.0f);
        EXPECT_EQ(after.count(11), 0u) << "stopped before the next keyframe";
        expectIdleAfterwards();
        EXPECT_FALSE(liveTracker(tracker));
    }
}

} // namespace
