// The tracking record of an instance, the context operations a running track uses from idle time,
// stopping, reporting a failure through a command of the instance, and the stop hook's monitor.
#include "StateFixture.h"

#include "solidwatch/components/tracking/TrackingManager.h"

#include "appkit/AppKit.h"
#include "components/EventContext.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "framework/Task.h"
#include "utils/ObjectHandles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace solidwatchtest;
using framework::effect::AEGPEffectConstructorArgs;
using framework::effect::PFEffect;
using solidwatch::components::tracking::ProgressData;
using solidwatch::components::tracking::ReportedAsyncException;
using solidwatch::components::tracking::TrackingManager;
namespace tracking = solidwatch::components::tracking;

// Each test gets one effect instance, its constructor args captured for manager calls made outside
// commands, a running idle manager, and a list of every failure the plugin's transform sees.
class TrackingContext : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        // The app kit is reset before counting handles, so no monitor from an earlier test stays
        // installed.
        appkit::reset();
        // Baseline for the end-of-test checks that every record handle and monitor handle was
        // released.
        handlesBefore = utils::liveObjectHandles();
        // Records the failure and returns it unchanged, so reporting behaves as without the hook.
        plugin->transform = [this](std::exception_ptr failure) {
            shown.push_back(failure);
            return failure;
        };
        // Idle calls run until idleCalls is terminated in TearDown.
        framework::idleManager().start(idleCalls.lifetime());
        // sublimate needs a live PFEffect, so the args are taken inside a command and kept for
        // calls made outside one.
        inCommand(*fx, [&](PFEffect& effect) { instance.emplace(framework::effect::sublimate(effect)); });
    }

    void TearDown() override
    {
        // Idle calls end before the app kit and the fixture are torn down.
        idleCalls.terminate();
        appkit::reset();
        StateFixture::TearDown();
    }

    TrackingManager& manager() { return TrackingManager::get(); }

    // Ends the record set before, if any, then stores `data` (none stores null).
    void setRecord(std::shared_ptr<ProgressData> data)
    {
        // The previous record's handle is ended first so it is not leaked. recordHandle starts at
        // 0, and setProgressData returns the handle that the next call ends.
        inCommand(*fx, [&](PFEffect& effect) {
            const tracking::Properties properties = tracking::properties(effect);
            properties.endProgressData(recordHandle);
            recordHandle = properties.setProgressData(data);
        });
    }
    bool canStop()
    {
        bool answer = false;
        // canStop reads the instance's data, so it runs inside a command.
        inCommand(*fx, [&](PFEffect& effect) { answer = manager().canStop(effect); });
        return answer;
    }
    std::string context()
    {
        std::string text;
        inCommand(*fx, [&](PFEffect& effect) { text = ::components::eventContext(effect).text; });
        return text;
    }
    // Starts a job that yields on every idle call until it is cancelled; `ended` turns true then.
    void scheduleEndlessJob(bool& ended)
    {
        inCommand(*fx, [&](PFEffect& effect) {
            // The loop never finishes by itself. Cancelling throws at the co_await, and the catch
            // sets ended and rethrows so the job still ends as cancelled.
            effect.scheduler().schedule([&ended](const utils::Lifetime&) -> framework::Task<> {
                try {
                    for (;;) {
                        co_await framework::yieldToIdle();
                    }
                } catch (...) {
                    ended = true;
                    throw;
                }
            });
        });
        // One idle tick runs the job to its first yield before the caller goes on.
        host.tick();
    }
    appkit::Event* press(appkit::EventType type)
    {
        event.type = type;
        // dispatchEvent returns null when a monitor swallowed the event, otherwise the event
        // itself.
        return appkit::dispatchEvent(&event);
    }
    std::string shownMessage(std::size_t i)
    {
        try {
            std::rethrow_exception(shown.at(i));
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::size_t handlesBefore = 0;
    utils::ObjectHandle recordHandle = 0;
    std::vector<std::exception_ptr> shown;
    utils::LifetimeDefinition idleCalls;
    std::optional<AEGPEffectConstructorArgs> instance;
    appkit::Event event;
};

// Before a record, canStop is false and setCurrentFrame throws. Once a record is stored,
// setCurrentFrame writes straight into the shared ProgressData.
TEST_F(TrackingContext, TheRecordIsReachedOnlyWhileItsHandleLives)
{
    EXPECT_FALSE(canStop());
    EXPECT_THROW(manager().setCurrentFrame(*instance, utils::Frame{4}), utils::IllegalStateException);

    auto record = std::make_shared<ProgressData>(ProgressData{nullptr, utils::Frame{3}});
    setRecord(record);
    EXPECT_TRUE(canStop());
    manager().setCurrentFrame(*instance, utils::Frame{4});
    EXPECT_EQ(record->currentFrame, utils::Frame{4});

    // A copy of the instance's data carries the same id; once the record is cleared it reads none.
    std::optional<utils::Dynamic::Map> copy;
    std::optional<utils::Dynamic::Map> resetableExtra;
    // Only the stored entry is copied into a fresh map. The record is found through the id it
    // holds, not through the original map.
    inCommand(*fx, [&](PFEffect& effect) {
        resetableExtra.emplace(effect.resetableExtra());
        const auto stored = resetableExtra->get(utils::Dynamic::Primitive::ofString("TrackingManager"));
        copy.emplace();
        copy->put(utils::Dynamic::Primitive::ofString("progressData"),
                  stored->toMap().get(utils::Dynamic::Primitive::ofString("progressData")));
    });
    EXPECT_EQ(tracking::Properties(*copy, *resetableExtra).progressData(), record);
    setRecord(nullptr);
    EXPECT_FALSE(canStop());
    EXPECT_EQ(tracking::Properties(*copy, *resetableExtra).progressData(), nullptr);
    // Storing null ended the record's handle, so the count is back to the baseline.
    EXPECT_EQ(utils::liveObjectHandles(), handlesBefore);
    EXPECT_THROW(manager().setCurrentFrame(*instance, utils::Frame{5}), utils::IllegalStateException);
}

// Two ticks after a stop with no record, the job is still looping. With a record, a single tick is
// enough for the cancel to end it.
TEST_F(TrackingContext, StopCancelsTheJobOnlyWhileATrackRuns)
{
    bool ended = false;
    scheduleEndlessJob(ended);
    inCommand(*fx, [&](PFEffect& effect) { manager().stopTracking(effect); });
    host.tick();
    host.tick();
    EXPECT_FALSE(ended) << "no record: nothing to stop";

    setRecord(std::make_shared<ProgressData>());
    inCommand(*fx, [&](PFEffect& effect) { manager().stopTracking(effect); });
    host.tick();
    EXPECT_TRUE(ended);
    // Clearing the record releases its handle before TearDown.
    setRecord(nullptr);
}

// An empty message stays empty in the shown failure, but the host falls back to its generic text.
// The shown exception wraps the original as its cause.
TEST_F(TrackingContext, AReportedFailureIsShownByACommandOfTheInstance)
{
    const struct {
        std::exception_ptr failure;
        std::string message;
        std::string hostMessage;
    } cases[] = {
        {std::make_exception_ptr(utils::IllegalStateException("the core gave up")), "the core gave up",
         "the core gave up"},
        {std::make_exception_ptr(utils::IllegalStateException("")), "", "Unknown error. See logs for details."},
    };
    for (const auto& c : cases) {
        shown.clear();
        // reportError runs its own command on the instance, which is why the host's last return
        // message changes.
        EXPECT_NO_THROW(manager().reportError(*instance, c.failure));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shownMessage(0), c.message);
        EXPECT_EQ(host.lastReturnMessage(), c.hostMessage);
        try {
            std::rethrow_exception(shown[0]);
        } catch (const ReportedAsyncException& reported) {
            EXPECT_EQ(reported.cause(), c.failure);
        } catch (...) {
            ADD_FAILURE() << "not a ReportedAsyncException";
        }
    }
}

// Once the instance is removed, each manager call throws IllegalStateException, and reportError
// throws before the transform is reached.
TEST_F(TrackingContext, ADeletedInstanceFailsBeforeAnythingIsShown)
{
    manager().setContext(*instance);
    host.removeEffect(*fx);
    fx = nullptr;
    EXPECT_THROW(manager().reportError(*instance, std::make_exception_ptr(std::runtime_error("x"))),
                 utils::IllegalStateException);
    EXPECT_TRUE(shown.empty());
    EXPECT_THROW(manager().setCurrentFrame(*instance, utils::Frame{1}), utils::IllegalStateException);
    EXPECT_THROW(manager().resetContext(*instance), utils::IllegalStateException);
    // A press still reaches the monitor left behind; its stop request finds no instance and does nothing.
    EXPECT_EQ(press(appkit::EventType::KeyDown), nullptr);
    EXPECT_NO_THROW(host.tick());
}

// setContext switches the event context text and installs the stop hook, and resetContext undoes
// both.
TEST_F(TrackingContext, TheContextAndTheHookComeAndGoTogether)
{
    manager().setContext(*instance);
    EXPECT_EQ(context(), "RUNNING_TRACKING");
    EXPECT_EQ(press(appkit::EventType::LeftMouseDown), nullptr) << "the hook swallows a press";
    // The tick runs the stop request left by the swallowed press.
    host.tick();

    manager().resetContext(*instance);
    EXPECT_EQ(context(), "DEFAULT");
    EXPECT_EQ(press(appkit::EventType::LeftMouseDown), &event) << "the hook is gone";
    // Removing again finds none and only stores none.
    EXPECT_NO_THROW(manager().resetContext(*instance));
    EXPECT_EQ(utils::liveObjectHandles(), handlesBefore);
}

// Mouse-down and key-down presses are swallowed and end the job within two ticks. Releases, drags,
// moves, scrolls and modifier changes pass through and leave the job running.
TEST_F(TrackingContext, EveryPressGivesOneStopRequestAndOtherEventsPass)
{
    setRecord(std::make_shared<ProgressData>());
    manager().setContext(*instance);
    const struct {
        appkit::EventType type;
        bool swallowed;
    } cases[] = {
        {appkit::EventType::LeftMouseDown, true},     {appkit::EventType::RightMouseDown, true},
        {appkit::EventType::KeyDown, true},           {appkit::EventType::LeftMouseUp, false},
        {appkit::EventType::LeftMouseDragged, false}, {appkit::EventType::MouseMoved, false},
        {appkit::EventType::ScrollWheel, false},      {appkit::EventType::FlagsChanged, false},
    };
    for (const auto& c : cases) {
        bool ended = false;
        scheduleEndlessJob(ended);
        EXPECT_EQ(press(c.type) == nullptr, c.swallowed) << static_cast<int>(c.type);
        host.tick();
        host.tick();
        EXPECT_EQ(ended, c.swallowed) << static_cast<int>(c.type);
        // A job the press did not end is cancelled here, so the next case starts with no job.
        if (!ended) {
            inCommand(*fx, [&](PFEffect& effect) { effect.scheduler().cancelCurrent(); });
            host.tick();
        }
    }
    manager().resetContext(*instance);
    setRecord(nullptr);
}

// When the platform refuses the monitor, setContext throws, no handle is kept and presses pass. A
// later resetContext still succeeds.
TEST_F(TrackingContext, NoMonitorFromThePlatformFailsAndStoresNone)
{
    appkit::failNextMonitorInstallation();
    EXPECT_THROW(manager().setContext(*instance), utils::IllegalStateException);
    EXPECT_EQ(press(appkit::EventType::KeyDown), &event);
    EXPECT_EQ(utils::liveObjectHandles(), handlesBefore);
    manager().resetContext(*instance);
}

} // namespace
