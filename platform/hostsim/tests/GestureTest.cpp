// Custom-UI event records as an effect sees them: each type's own fields, the input flags, a missing
// context; and mouse gestures: drags only after the effect asked for them, the last one marked, and the
// application's current event following the button.
#include "appkit/AppKit.h"
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using hostsim::Host;

// What the effect saw of one event: the record and the application's current event type.
struct Seen {
    // A copy of the record as the host sent it. The `contextH` pointer inside still points into
    // host memory.
    PF_EventExtra event;
    // Empty when `appkit::currentEvent()` had no event at the moment of the call. Otherwise it
    // keeps only that event's type.
    std::optional<appkit::EventType> current;
};

// `recordingEntry` is a plain function and can't capture anything, so the log and the reply hook
// live at namespace scope. `SetUp` clears both for every test.
std::vector<Seen> seen;
// An optional reply hook. It may write into the record the host passed (out flags, `set_cursor`,
// `send_drag`), and its return value becomes the entry's error. When it is empty, the entry
// answers `PF_Err_NONE`.
std::function<PF_Err(PF_EventExtra&)> answer;

// Every command other than `PF_Cmd_EVENT` is ignored and answered with no error. An event is
// logged first and handed to the hook second, so each log entry holds the host's fields, not the
// hook's edits.
PF_Err recordingEntry(PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void* extra)
{
    if (cmd != PF_Cmd_EVENT)
        return PF_Err_NONE;
    // For `PF_Cmd_EVENT`, the extra pointer is taken to be the event record.
    auto& event = *static_cast<PF_EventExtra*>(extra);
    const std::optional<appkit::Event> current = appkit::currentEvent();
    seen.push_back({event, current ? std::optional(current->type) : std::nullopt});
    return answer ? answer(event) : PF_Err_NONE;
}

class Events : public ::testing::Test {
protected:
    // Globals and the appkit state are reset first, so that a hook or current event from an
    // earlier test can't reach this one.
    void SetUp() override
    {
        seen.clear();
        answer = nullptr;
        appkit::reset();
        // An 8 × 8 sized comp isn't needed here; 640 × 360 at a frame duration of {1, 30} is just
        // a plain composition for the effect's layer.
        hostsim::Comp& comp = host.project().addComp("Comp", 640, 360, {1, 30});
        // `fx` points at an instance the host owns. It stays valid until `closeProject` runs in
        // `TearDown`.
        fx = &host.applyEffect(host.project().addLayer(comp, "Clip"), host.registerEffect("Recording", recordingEntry));
    }
    void TearDown() override
    {
        // The project is closed before the ledger is read, so whatever it held is given back
        // before `outstanding()` counts.
        host.closeProject();
        appkit::reset();
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    }

    Host host;
    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(Events, EachTypeCarriesItsOwnFieldsAndTheEffectsAnswerComesBack)
{
    // `ofType` fills in `e_type`; any field not set below keeps its default.
    Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = 6;
    key.modifiers = PF_Mod_CMD_CTRL_KEY;
    // The point {3, 4} lands in `key_down.screen_point`, with `h` = 3.
    key.screenPoint = {3, 4};
    ASSERT_EQ(host.event(*fx, key), PF_Err_NONE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event.e_type, PF_Event_KEYDOWN);
    EXPECT_EQ(seen[0].event.u.key_down.key_code, 6);
    EXPECT_EQ(seen[0].event.u.key_down.modifiers, PF_Mod_CMD_CTRL_KEY);
    EXPECT_EQ(seen[0].event.u.key_down.screen_point.h, 3);

    Host::EventSetup cursor = Host::EventSetup::ofType(PF_Event_ADJUST_CURSOR);
    cursor.screenPoint = {7, 8};
    // The window number is what the effect reads back as `contextH->w_type`, here 2.
    cursor.window = 2;
    // The hook's writes are checked through `host.lastEvent()`, which shows that the host keeps
    // the record as the effect answered it.
    answer = [](PF_EventExtra& event) {
        event.u.adjust_cursor.set_cursor = 92;
        event.evt_out_flags |= PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW;
        return PF_Err_NONE;
    };
    ASSERT_EQ(host.event(*fx, cursor), PF_Err_NONE);
    EXPECT_EQ(seen.back().event.u.adjust_cursor.screen_point.v, 8);
    EXPECT_EQ(seen.back().event.contextH->w_type, 2);
    EXPECT_EQ(host.lastEvent().u.adjust_cursor.set_cursor, 92);
    EXPECT_EQ(host.lastEvent().evt_out_flags, PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);

    Host::EventSetup draw;
    // A default `EventSetup`; only the in flags and the missing context are checked here.
    draw.inFlags = PF_EI_DONT_DRAW;
    draw.withoutContext = true;
    ASSERT_EQ(host.event(*fx, draw), PF_Err_NONE);
    EXPECT_EQ(seen.back().event.evt_in_flags, PF_EI_DONT_DRAW);
    EXPECT_EQ(seen.back().event.contextH, nullptr);

    // The cursor hook is still installed for this click. The checks hold anyway, because the copy
    // is logged before the hook writes into the union.
    Host::EventSetup click = Host::EventSetup::ofType(PF_Event_DO_CLICK);
    click.modifiers = PF_Mod_CMD_CTRL_KEY;
    ASSERT_EQ(host.event(*fx, click), PF_Err_NONE);
    EXPECT_EQ(seen.back().event.u.do_click.modifiers, PF_Mod_CMD_CTRL_KEY);
    // A click that sets only its modifiers: `last_time`, `send_drag` and the in flags all start at
    // 0, and a context is present by default.
    EXPECT_EQ(seen.back().event.u.do_click.last_time, 0);
    EXPECT_EQ(seen.back().event.u.do_click.send_drag, 0);
    EXPECT_EQ(seen.back().event.evt_in_flags, 0);
    EXPECT_NE(seen.back().event.contextH, nullptr);
    EXPECT_FALSE(seen.back().current.has_value()) << "a single event leaves the application's current event alone";
}

TEST_F(Events, AGestureDragsOnlyAfterTheClickAskedForDragsAndEndsWithTheButtonUp)
{
    using appkit::EventType;
    // `h` is the expected horizontal point; the vertical one is always `h` + 10. `last` is whether
    // `last_time` is nonzero, and `current` is the application event type seen during the call.
    struct Step {
        PF_EventType type;
        A_long h;
        bool last;
        EventType current;
    };
    // Three cases: the left and right buttons with drags asked for, and a click whose answer asks
    // for none. The last case sends one event, even though the gesture lists two drags.
    const struct {
        const char* name;
        Host::MouseButton button;
        bool sendDrag;
        std::vector<Step> expected;
    } cases[] = {
        {"left",
         Host::MouseButton::Left,
         true,
         {{PF_Event_DO_CLICK, 10, false, EventType::LeftMouseDown},
          {PF_Event_DRAG, 11, false, EventType::LeftMouseDragged},
          {PF_Event_DRAG, 12, true, EventType::LeftMouseUp}}},
        {"right",
         Host::MouseButton::Right,
         true,
         {{PF_Event_DO_CLICK, 10, false, EventType::RightMouseDown},
          {PF_Event_DRAG, 11, false, EventType::RightMouseDragged},
          {PF_Event_DRAG, 12, true, EventType::RightMouseUp}}},
        {"no drags asked for", Host::MouseButton::Left, false, {{PF_Event_DO_CLICK, 10, false, EventType::LeftMouseDown}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host isn't reset between cases, only the event log is.
        seen.clear();
        // The flag is captured by value, so the hook stored in `answer` doesn't hold onto the loop
        // variable.
        const bool sendDrag = c.sendDrag;
        answer = [sendDrag](PF_EventExtra& event) {
            // Only the click's answer decides whether drags are sent; the drag answers leave
            // `send_drag` alone.
            if (event.e_type == PF_Event_DO_CLICK)
                event.u.do_click.send_drag = sendDrag;
            return PF_Err_NONE;
        };
        Host::Gesture gesture;
        // The click at (10, 20) and drags at (11, 21) and (12, 22) give every point `v` = `h` +
        // 10, which the loop checks.
        gesture.click.screenPoint = {10, 20};
        gesture.click.modifiers = PF_Mod_CMD_CTRL_KEY;
        gesture.drags = {{11, 21}, {12, 22}};
        gesture.button = c.button;
        // One step comes back for each event actually sent, carrying the effect's error and the
        // record as answered.
        const std::vector<Host::GestureStep> steps = host.gesture(*fx, gesture);
        ASSERT_EQ(seen.size(), c.expected.size());
        ASSERT_EQ(steps.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            const PF_EventExtra& event = seen[i].event;
            EXPECT_EQ(event.e_type, c.expected[i].type);
            // Drag records are read through `do_click` as well, so the host must fill the same
            // fields for drags as for the click.
            EXPECT_EQ(event.u.do_click.screen_point.h, c.expected[i].h);
            EXPECT_EQ(event.u.do_click.screen_point.v, c.expected[i].h + 10);
            EXPECT_EQ(event.u.do_click.modifiers, PF_Mod_CMD_CTRL_KEY);
            // Only the final drag has a nonzero `last_time`. With no drags asked for, the lone
            // click is not marked last.
            EXPECT_EQ(event.u.do_click.last_time != 0, c.expected[i].last);
            // The current event follows the button: down at the click, dragged in between, up
            // during the final drag.
            EXPECT_EQ(seen[i].current, c.expected[i].current);
            EXPECT_EQ(steps[i].err, PF_Err_NONE);
            EXPECT_EQ(steps[i].answer.e_type, c.expected[i].type);
        }
    }
}

TEST_F(Events, AGestureStopsAtTheFirstFailingEvent)
{
    // Every answer asks for drags, and every drag fails.
    answer = [](PF_EventExtra& event) {
        event.u.do_click.send_drag = 1;
        return event.e_type == PF_Event_DRAG ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
    };
    Host::Gesture gesture;
    // With three drags, only two steps come back: the click succeeds, the first drag fails, and
    // the remaining two are never sent, which the log size confirms.
    gesture.drags = {{1, 1}, {2, 2}, {3, 3}};
    const std::vector<Host::GestureStep> steps = host.gesture(*fx, gesture);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].err, PF_Err_NONE);
    EXPECT_EQ(steps[1].err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
