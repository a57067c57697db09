// Local event monitors: handles, removal, installation failure and dispatch by mask.
#include "appkit/AppKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class EventMonitors : public ::testing::Test {
protected:
    void SetUp() override { appkit::reset(); }
    void TearDown() override { appkit::reset(); }

    // Installs a monitor that appends `name` to the trace and passes the event on (or swallows it).
    std::optional<appkit::MonitorHandle> install(std::uint64_t mask, std::string name, bool swallow = false)
    {
        return appkit::addLocalMonitorForEventsMatchingMask(mask, [this, name, swallow](appkit::Event* event) {
            trace += name;
            return swallow ? nullptr : event;
        });
    }

    appkit::Event* send(appkit::EventType type)
    {
        event.type = type;
        return appkit::dispatchEvent(&event);
    }

    std::string trace;
    appkit::Event event;
};

constexpr std::uint64_t bit(appkit::EventType type)
{
    return std::uint64_t{1} << static_cast<int>(type);
}

TEST_F(EventMonitors, RemovingOneMonitorKeepsTheOthersInInstallationOrder)
{
    const auto a = install(appkit::keyDownMask, "a");
    const auto b = install(appkit::keyDownMask, "b");
    const auto c = install(appkit::keyDownMask, "c");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(*a, *b);
    EXPECT_NE(*b, *c);

    EXPECT_EQ(send(appkit::EventType::KeyDown), &event);
    EXPECT_EQ(trace, "abc");

    appkit::removeMonitor(*b);
    trace.clear();
    send(appkit::EventType::KeyDown);
    EXPECT_EQ(trace, "ac");

    // A handle already removed, or one never given, changes nothing.
    appkit::removeMonitor(*b);
    appkit::removeMonitor(appkit::MonitorHandle{c->id + 1000});
    trace.clear();
    send(appkit::EventType::KeyDown);
    EXPECT_EQ(trace, "ac");
}

TEST_F(EventMonitors, AStaleHandleNeverRemovesALaterMonitor)
{
    const auto first = install(appkit::keyDownMask, "x");
    ASSERT_TRUE(first);
    appkit::removeMonitor(*first);
    appkit::reset();
    const auto second = install(appkit::keyDownMask, "y");
    ASSERT_TRUE(second);
    appkit::removeMonitor(*first);
    send(appkit::EventType::KeyDown);
    EXPECT_EQ(trace, "y");
}

TEST_F(EventMonitors, ASwallowingMonitorEndsTheChain)
{
    install(appkit::keyDownMask, "a", true);
    install(appkit::keyDownMask, "b");
    EXPECT_EQ(send(appkit::EventType::KeyDown), nullptr);
    EXPECT_EQ(trace, "a");
}

TEST_F(EventMonitors, AFailedInstallationAnswersNoneAndInstallsNothing)
{
    appkit::failNextMonitorInstallation();
    EXPECT_FALSE(install(appkit::keyDownMask, "lost"));
    EXPECT_TRUE(install(appkit::keyDownMask, "kept"));
    send(appkit::EventType::KeyDown);
    EXPECT_EQ(trace, "kept");

    // reset() forgets both the monitors and a failure still pending.
    appkit::failNextMonitorInstallation();
    appkit::reset();
    EXPECT_TRUE(install(appkit::keyDownMask, "after"));
    trace.clear();
    send(appkit::EventType::KeyDown);
    EXPECT_EQ(trace, "after");
}

TEST_F(EventMonitors, OnlyTheEventTypesInTheMaskReachTheMonitor)
{
    // The stop hook's mask: left press, right press and key press.
    install(0x40A, "p");
    install(bit(appkit::EventType::MouseMoved) | bit(appkit::EventType::ScrollWheel), "m");
    const struct {
        appkit::EventType type;
        const char* expected;
    } cases[] = {
        {appkit::EventType::LeftMouseDown, "p"},  {appkit::EventType::RightMouseDown, "p"},
        {appkit::EventType::KeyDown, "p"},        {appkit::EventType::LeftMouseUp, ""},
        {appkit::EventType::LeftMouseDragged, ""}, {appkit::EventType::FlagsChanged, ""},
        {appkit::EventType::MouseMoved, "m"},     {appkit::EventType::ScrollWheel, "m"},
    };
    for (const auto& c : cases) {
        trace.clear();
        send(c.type);
        EXPECT_EQ(trace, c.expected) << "event type " << static_cast<int>(c.type);
    }
}

// A library that installed a monitor may be unloaded before the process ends (the host's plug-ins);
// the monitor's handler, its code gone by then, is never destroyed at exit.
TEST(EventMonitorsAtExit, AMonitorLeftInstalledIsNotTouchedWhenTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Only the monitor holds it (exit unwinds no stack).
            appkit::addLocalMonitorForEventsMatchingMask(
                appkit::keyDownMask,
                [ofAnUnloadedLibrary = std::shared_ptr<int>(new int(0), [](int*) { std::abort(); })](
                    appkit::Event* event) { return event; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
