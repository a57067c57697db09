// The hand-tool gate over the platform's event bus. The keyboard watcher lives for the process and is
// made by its first use, which the first test needs not to have happened yet.
#include "components/utils/MoveTool.h"

#include "appkit/AppKit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using appkit::EventType;
using components::utils::isMoveToolActive;

constexpr std::uint16_t space = 49;
constexpr std::uint16_t h = 4;

// Sends a key event through the application's monitors; the event must come back as it went in.
void key(EventType type, std::uint16_t code)
{
    appkit::Event event{type, code};
    appkit::Event* passed = appkit::dispatchEvent(&event);
    EXPECT_EQ(passed, &event) << "a monitor swallowed or replaced the event";
    EXPECT_EQ(event.type, type);
    EXPECT_EQ(event.keyCode, code);
}

void setCurrentEvent(std::optional<EventType> type, bool keyWindow = true)
{
    appkit::ApplicationState state;
    state.hasApplication = true;
    state.hasKeyWindow = keyWindow;
    if (type) {
        state.currentEvent = appkit::Event{*type, 0};
    }
    appkit::setApplicationState(state);
}

// Declared first: run alone or first, the watcher does not exist yet.
TEST(MoveTool, AKeyHeldBeforeTheFirstUseCountsOnlyOncePressedAgain)
{
    setCurrentEvent(std::nullopt);
    key(EventType::KeyDown, space);
    EXPECT_FALSE(isMoveToolActive()) << "the key went down before the monitors existed";
    key(EventType::KeyUp, space);
    EXPECT_FALSE(isMoveToolActive());
    key(EventType::KeyDown, space);
    EXPECT_TRUE(isMoveToolActive());
    key(EventType::KeyUp, space);
    EXPECT_FALSE(isMoveToolActive());
}

TEST(MoveTool, SpaceOrHHeldGatesUntilItsOwnKeyUp)
{
    setCurrentEvent(std::nullopt);
    EXPECT_FALSE(isMoveToolActive()); // the watcher exists from here on
    for (const std::uint16_t held : {space, h}) {
        key(EventType::KeyDown, held);
        EXPECT_TRUE(isMoveToolActive()) << held;
        key(EventType::KeyUp, held == space ? h : space); // the other key's release changes nothing
        key(EventType::KeyDown, 5);
        key(EventType::KeyUp, 5);
        EXPECT_TRUE(isMoveToolActive()) << held;
        key(EventType::KeyUp, held);
        EXPECT_FALSE(isMoveToolActive()) << held;
    }
    // Another key alone never gates.
    key(EventType::KeyDown, 5);
    EXPECT_FALSE(isMoveToolActive());
    key(EventType::KeyUp, 5);
}

TEST(MoveTool, OnlyAnOtherMouseButtonPressOfTheKeyWindowGates)
{
    EXPECT_FALSE(isMoveToolActive());
    struct Case {
        std::optional<EventType> current;
        bool keyWindow;
        bool gated;
    };
    const Case cases[] = {
        {EventType::OtherMouseDown, true, true},
        {EventType::OtherMouseUp, true, false},
        {EventType::OtherMouseDragged, true, false},
        {EventType::LeftMouseDown, true, false},
        {EventType::RightMouseDown, true, false},
        {std::nullopt, true, false},
        {EventType::OtherMouseDown, false, false}, // the host in the background
    };
    for (const Case& c : cases) {
        setCurrentEvent(c.current, c.keyWindow);
        EXPECT_EQ(isMoveToolActive(), c.gated)
            << (c.current ? static_cast<int>(*c.current) : -1) << " key window " << c.keyWindow;
    }
    // A held key gates whatever the current event.
    setCurrentEvent(EventType::OtherMouseUp, false);
    key(EventType::KeyDown, h);
    EXPECT_TRUE(isMoveToolActive());
    key(EventType::KeyUp, h);
    appkit::setApplicationState({});
}

} // namespace
