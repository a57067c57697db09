// Tracking through the effect with the real core on a clip of a turning box. One frame: what a track
// writes, where it leaves the host time, rotations kept continuous, a track that finds nothing and an
// unusable analysis file. To the next keyframe: one frame per tick, the write-back at the end, a
// refused second start, and stopping before and during the run.
#include "BoxClipFixture.h"

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/components/tracking/TrackingManager.h"
#include "solidwatch/state/SolidWatchManager.h"

#include "appkit/AppKit.h"
#include "clip/Scene.h"
#include "components/EventContext.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "utils/ObjectHandles.h"
#include "params/EffectParameters.h"

#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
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

TEST_F(TrackFrame, ATrackWritesTheNextFrameAndMovesTheTimeThere)
{
    keyWithPins(4);
    for (const auto& [direction, from, to] :
         {std::tuple{Direction::FORWARD, 4, 5}, std::tuple{Direction::BACKWARD, 4, 3}}) {
        track(from, direction);
        EXPECT_EQ(hostFrame(), to);
        EXPECT_EQ(rotationXKeys().count(to), 1u) << "result at " << to;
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
        idleCalls.terminate();
        appkit::reset();
        TrackFrame::TearDown();
    }
    void start(A_long frame, Direction direction)
    {
        inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, direction); }, frame);
    }
    bool canStop()
    {
        bool answer = false;
        inCommand(*fx, [&](PFEffect& effect) { answer = TrackingManager::get().canStop(effect); });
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
    void expectIdleAfterwards()
    {
        EXPECT_FALSE(canStop());
        EXPECT_EQ(context(), "DEFAULT");
        appkit::Event press{appkit::EventType::KeyDown, 0};
        EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "the stop hook is gone";
        EXPECT_TRUE(framework::jobsStorage().empty());
    }

    utils::LifetimeDefinition idleCalls;
};

TEST_F(TrackingJob, TracksToTheNextKeyframeOneFramePerTickAndWritesBackAtTheEnd)
{
    keyWithPins(4);
    keyWithPins(8);
    const std::map<A_long, double> before = rotationXKeys();
    const std::size_t handles = utils::liveObjectHandles();
    start(4, Direction::FORWARD);
    EXPECT_TRUE(canStop());
    EXPECT_EQ(context(), "DEFAULT") << "the job has not run yet";
    EXPECT_EQ(rotationXKeys(), before);

    host.tick();
    EXPECT_EQ(context(), "RUNNING_TRACKING");
    EXPECT_EQ(rotationXKeys(), before) << "no host write while the job runs";

    // A second start while the job lives is refused.
    plugin->onEvent = [](PFEffect& effect) { TrackingManager::get().trackInDirection(effect, Direction::FORWARD); };
    PF_EventExtra extra = host.makeEventExtra({});
    host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(4));
    plugin->onEvent = nullptr;
    EXPECT_EQ(host.lastReturnMessage(), "Can't schedule more than one computation.");
    EXPECT_TRUE(canStop());

    EXPECT_LT(ticksUntilEnded(), 200);
    const std::map<A_long, double> after = rotationXKeys();
    for (A_long frame = 5; frame <= 7; ++frame) {
        EXPECT_EQ(after.count(frame), 1u) << "result at " << frame;
    }
    EXPECT_EQ(userKeyframes().size(), 2u);
    expectIdleAfterwards();
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

TEST_F(TrackingJob, StopBeforeAnyFrameStillWritesBack)
{
    keyWithPins(4);
    keyWithPins(8);
    const double stored = rotationXKeys().at(4);
    start(4, Direction::FORWARD);
    // The job holds its own copy: a host edit meanwhile is overwritten by the write-back.
    key(*fx, params::ResultsParameters::get().rotationX, 4, stored + 10.0);
    inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().stopTracking(effect); });
    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_EQ(rotationXKeys().count(5), 0u) << "nothing was tracked";
    EXPECT_NEAR(rotationXKeys().at(4), stored, 1e-3) << "the copy was written back";
    expectIdleAfterwards();
}

TEST_F(TrackingJob, AnInstanceDeletedMidRunEndsTheJobAndFreesEverything)
{
    keyWithPins(4);
    keyWithPins(12);
    const std::size_t handles = utils::liveObjectHandles();
    start(4, Direction::FORWARD);
    host.tick();
    host.tick();
    host.removeEffect(*fx);
    EXPECT_LT(ticksUntilEnded(), 200);
    EXPECT_TRUE(framework::jobsStorage().empty());
    appkit::Event press{appkit::EventType::LeftMouseDown, 0};
    EXPECT_EQ(appkit::dispatchEvent(&press), &press) << "the job removed its monitor";
    EXPECT_EQ(utils::liveObjectHandles(), handles) << "the record's handle was released";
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

TEST_F(TrackingJob, StopMidRunKeepsTheFramesTrackedSoFar)
{
    keyWithPins(4);
    keyWithPins(12);
    start(4, Direction::FORWARD);
    host.tick();
    host.tick();
    inCommand(*fx, [&](PFEffect& effect) { TrackingManager::get().stopTracking(effect); });
    EXPECT_LT(ticksUntilEnded(), 200);
    const std::map<A_long, double> after = rotationXKeys();
    EXPECT_EQ(after.count(5), 1u);
    EXPECT_EQ(after.count(11), 0u) << "stopped before the next keyframe";
    expectIdleAfterwards();
}

} // namespace
