// The surface-mask tool in the composition window, on the simulated host with the test provider's real
// tracker: strokes that paint and erase the faces under the brush, the radius drag, the brush that
// follows the mouse, leaving the mode, and the failures of a stroke step.
#include "HostFixture.h"
#include "SurfaceMaskFixture.h"

#include "ae/OutFlags.h"
#include "framework/SequenceData.h"
#include "uiStrings/UIStrings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace surface_mask_test;
using components::masks::DragAction;
using components::masks::PaintMode;
using components::masks::SURFACE_MASK_CONTEXT;
using components::masks::SurfaceMaskProperties;
using corvane::wn::MutableTracker;
using corvane::wn::Tracker;
using Fields = SurfaceMaskProperties::Companion::fields;

// Window type that the tests put on an event to send it to a window other than the fixture's
// default. A click or cursor event carrying it is expected to start nothing and store nothing.
constexpr PF_WindowType layerWindow = 1;

// These tests use the surface-mask fixture's simulated host and test provider, with the brush tool
// already selected. The helpers read and write the tracker's ignored faces, find the cube's faces
// on each side, and replay gestures through the host's own helper.
class SurfaceMaskBrush : public SurfaceMaskFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the effect instance exists before the brush button is
        // pressed on it.
        SurfaceMaskFixture::SetUp();
        // Every test starts with the brush pressed. A test that needs the default context or the
        // eraser switches to it itself.
        press(params::SurfaceMaskParameters::BrushButton::get().brush);
    }

    // The ignored faces of the saved tracker state.
    std::set<std::int32_t> savedMask()
    {
        // Uses an ordered set so that EXPECT_EQ against a literal set does not depend on the hash
        // order of the tracker's unordered set.
        std::set<std::int32_t> faces;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            const std::unordered_set<std::int32_t> ignored =
                provider->useTracker(effect, [](Tracker& tracker) { return tracker.ignoredFaces(); });
            faces.insert(ignored.begin(), ignored.end());
        });
        return faces;
    }
    // Clears the surface mask before adding faces, so the stored mask afterwards is exactly
    // `faces`. Any earlier faces, including those from another case's stroke, are dropped.
    void saveMask(const std::set<std::int32_t>& faces)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider->mutateTrackerNoBacksync(effect, [&](MutableTracker& tracker) {
                tracker.clearSurfaceMask();
                // The faces set built by facesSetOf only lives inside this temporary lifetime,
                // which covers just the add call.
                utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                    tracker.addIgnoredFaces(facesSetOf(faces, lifetime));
                });
            });
        });
    }
    // The cube's faces on one side, found from its points: every corner at the largest (front, facing
    // the camera) or smallest (back) model z.
    std::set<std::int32_t> sideFaces(bool front)
    {
        std::set<std::int32_t> faces;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](Tracker& tracker) {
                utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                    const corvane::wn::Geo geo = *tracker.geo(lifetime, utils::Frame{0});
                    const corvane::wn::Vec3List points = *tracker.geoVertices(lifetime);
                    const corvane::wn::Mesh mesh = geo.mesh(0, lifetime);
                    // The comparison below is exact float equality, so a face counts only if the z
                    // of every corner is exactly this value. A face with even one corner elsewhere
                    // is left out.
                    const float side = front ? 0.5f : -0.5f;
                    for (std::uint32_t f = 0; f < mesh.faceCount(); ++f) {
                        bool onSide = true;
                        for (std::uint32_t c = 0; c < mesh.faceSize(f); ++c) {
                            onSide = onSide && points.data()[mesh.facePoint(f, c)].z == side;
                        }
                        if (onSide) {
                            faces.insert(static_cast<std::int32_t>(f));
                        }
                    }
                });
                // useTracker needs a return value. The zero is discarded, and the faces are
                // collected through the captured set instead.
                return 0;
            });
        });
        return faces;
    }

    // A gesture through the host's helper: a click at `click`, then the drags (the last is mouse up).
    std::vector<hostsim::Host::GestureStep> gesture(PF_Point click, std::vector<PF_Point> drags,
                                                    hostsim::Host::MouseButton button, PF_Modifiers modifiers = 0)
    {
        // The host's helper turns this into one click step followed by one step per drag point.
        // The last drag point is sent as mouse up.
        hostsim::Host::Gesture g;
        g.click = at(PF_Event_DO_CLICK, click, modifiers);
        // The click carries the fixture's layer-to-comp shift, so its point is read in the same
        // shifted space as onModel.
        g.click.layerToComp.tx = shiftX;
        g.click.layerToComp.ty = shiftY;
        g.drags = std::move(drags);
        g.button = button;
        return host.gesture(*fx, g);
    }

    // Reads the brush-radius stream directly, so tests see the value exactly as the drag wrote it,
    // before any clamping a UI might apply.
    double radiusSlider() { return stream(*fx, maskIds().brushRadius).value.one_d; }
    // Returns the stroke stored in the instance's surface-mask record, or null when none is
    // stored. Tests use its truthiness to tell whether a stroke is in progress.
    std::shared_ptr<components::masks::HighlightingContext> stroke()
    {
        return onRecord([](const SurfaceMaskProperties& r) { return r.context(); });
    }
};

TEST_F(SurfaceMaskBrush, InAnotherContextNoEventChangesAnything)
{
    // Leaves the surface-mask context, so every event below arrives while the brush is not active.
    setContext(components::EventContext::Companion::DEFAULT());
    currentEvent(appkit::EventType::LeftMouseDown);
    host.mouse = {300, 200};
    // Snapshot of the host's invalidation count. The last checks prove that no event redrew
    // anything.
    const A_long invalidations = host.invalidations;
    hostsim::Host::EventSetup key = at(PF_Event_KEYDOWN, onModel);
    // Key code 6 is the code that leaves the mode in the key-code test below. Here it must do
    // nothing as well.
    key.keyCode = 6;
    for (const hostsim::Host::EventSetup& setup :
         {at(PF_Event_DO_CLICK, onModel), at(PF_Event_DO_CLICK, onModel, PF_Mod_CMD_CTRL_KEY),
          at(PF_Event_DRAG, onModel), at(PF_Event_DRAG, onModel, 0, true), at(PF_Event_ADJUST_CURSOR, onModel),
          at(PF_Event_CLOSE_CONTEXT, onModel), key}) {
        SCOPED_TRACE(setup.type);
        const PF_EventExtra answer = send(setup);
        EXPECT_FALSE(failed()) << host.lastReturnMessage();
        EXPECT_EQ(answer.evt_out_flags, 0);
        if (setup.type == PF_Event_DO_CLICK) {
            EXPECT_FALSE(answer.u.do_click.send_drag);
        }
    }
    EXPECT_EQ(context(), components::EventContext::Companion::DEFAULT());
    EXPECT_FALSE(stroke());
    // The provider's state and container stay untouched, which shows that no tracker was opened
    // for any of these events.
    EXPECT_FALSE(provider->state) << "no state written";
    EXPECT_TRUE(provider->lastContainer.expired());
    EXPECT_EQ(host.invalidations, invalidations);
    EXPECT_FALSE(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }));
}

TEST_F(SurfaceMaskBrush, AClickInALayerWindowStartsNothing)
{
    currentEvent(appkit::EventType::LeftMouseDown);
    hostsim::Host::EventSetup click = at(PF_Event_DO_CLICK, onModel);
    // The same click as in the paint test, but in the other window type. It must neither ask for
    // drags nor open a tracker.
    click.window = layerWindow;
    const PF_EventExtra answer = send(click);
    EXPECT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_FALSE(answer.u.do_click.send_drag);
    EXPECT_EQ(answer.evt_out_flags, 0);
    EXPECT_FALSE(stroke());
    EXPECT_TRUE(provider->lastContainer.expired());
}

TEST_F(SurfaceMaskBrush, ALeftClickPaintsTheFacingSideAtOnceAndMouseUpEndsTheStroke)
{
    const std::set<std::int32_t> front = sideFaces(true);
    // Both sides must be non-empty, otherwise the equality check at the click could not tell the
    // facing side from the back.
    ASSERT_FALSE(front.empty());
    ASSERT_FALSE(sideFaces(false).empty());

    currentEvent(appkit::EventType::LeftMouseDown);
    // A click with no drag after it already runs one stroke step. The mask is written before mouse
    // up.
    const PF_EventExtra click = send(at(PF_Event_DO_CLICK, onModel));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_EQ(savedMask(), front) << "the facing side's faces, none of the back, before mouse up";
    EXPECT_TRUE(click.u.do_click.send_drag);
    EXPECT_TRUE(handled(click));
    EXPECT_TRUE(updatesNow(click));
    ASSERT_TRUE(stroke());

    currentEvent(appkit::EventType::LeftMouseUp);
    // The last argument marks this drag as mouse up. It ends the stroke, asks the host to refresh
    // the UI, and closes exactly one tracker container.
    const PF_EventExtra up = send(at(PF_Event_DRAG, onModel, 0, true));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_TRUE(host.lastOutData().out_flags & ae::value(ae::OutFlags::RefreshUI));
    EXPECT_EQ(savedMask(), front);
    EXPECT_FALSE(stroke());
    EXPECT_EQ(provider->terminatedContainers, 1) << "the stroke's tracker ended";
    EXPECT_TRUE(updatesNow(up));
    EXPECT_FALSE(handled(up));
}

TEST_F(SurfaceMaskBrush, TheRightButtonErasesAlsoInPaintModeAndTheLeftOneErasesInEraseMode)
{
    const std::set<std::int32_t> front = sideFaces(true);
    std::set<std::int32_t> everything = front;
    // Face 1000 is not among the front faces, so no case may remove it. It shows that erasing
    // touches only the faces under the brush.
    everything.insert(1000); // a face no brush reaches stays ignored
    struct Case {
        const char* name;
        bool eraser;
        hostsim::Host::MouseButton button;
        PF_Point click;
    };
    const Case cases[] = {
        {"right click in paint mode", false, hostsim::Host::MouseButton::Right, onModel},
        // The click misses the model; the right drag over it erases.
        {"right drag in paint mode", false, hostsim::Host::MouseButton::Right, {shiftX + 5, shiftY + 5}},
        {"left click in erase mode", true, hostsim::Host::MouseButton::Left, onModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The eraser press persists after this case. It comes last among the cases, so the two
        // right-button cases run in paint mode.
        if (c.eraser) {
            press(params::SurfaceMaskParameters::EraserButton::get().eraser);
        }
        // Each case starts from the same mask, the front faces plus 1000. After erasing, only 1000
        // may be left.
        saveMask(everything);
        const auto steps = gesture(c.click, {onModel, onModel}, c.button);
        // Three steps: the click plus the two drag points, the second of which is mouse up.
        ASSERT_EQ(steps.size(), 3u);
        for (const auto& step : steps) {
            EXPECT_EQ(step.err, PF_Err_NONE) << host.lastReturnMessage();
        }
        EXPECT_EQ(savedMask(), (std::set<std::int32_t>{1000}));
        EXPECT_FALSE(stroke());
    }
}

TEST_F(SurfaceMaskBrush, AStepWithNoButtonWritesTheStrokesStateUnchangedWithoutAskingForDrags)
{
    // A mouse-moved event means no button is down. The click still stores a stroke but does not
    // ask the host for drags.
    currentEvent(appkit::EventType::MouseMoved);
    const PF_EventExtra click = send(at(PF_Event_DO_CLICK, onModel));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_FALSE(click.u.do_click.send_drag);
    EXPECT_TRUE(handled(click));
    ASSERT_TRUE(stroke());
    // The saved state changes behind the stroke's back; the step writes the stroke's own state over it.
    saveMask({5});
    send(at(PF_Event_DRAG, onModel));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_TRUE(savedMask().empty());
}

TEST_F(SurfaceMaskBrush, ACommandKeyDragChangesTheRadiusByTheSignedDistanceFromItsStart)
{
    // Distance from the click at (100, 100) to (130, 80) or (130, 120): dx = 30 and |dy| = 20, so
    // sqrt(900 + 400) = sqrt(1300), about 36.0555.
    const float d = std::sqrt(1300.0f);
    const struct {
        PF_Point to;
        double radius;
    } cases[] = {
        {{130, 80}, 10.0 + static_cast<double>(d)},  // up and right: k = min(30, 20) > 0
        {{130, 120}, 10.0 - static_cast<double>(d)}, // down: k = min(30, -20) < 0, written unclamped
        {{100, 100}, 10.0},                          // k = 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.h * 1000 + c.to.v);
        // The radius is reset for each case, so every expected value is 10 plus or minus the
        // distance.
        stream(*fx, maskIds().brushRadius).value.one_d = 10;
        currentEvent(appkit::EventType::LeftMouseDown);
        const PF_EventExtra click = send(at(PF_Event_DO_CLICK, {100, 100}, PF_Mod_CMD_CTRL_KEY));
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        EXPECT_TRUE(click.u.do_click.send_drag);
        EXPECT_TRUE(handled(click));
        EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.dragAction(); }), DragAction::CHANGE_RADIUS);
        // A command-key click only starts the radius drag. The mask stays empty because no paint
        // step ran.
        EXPECT_TRUE(savedMask().empty()) << "no stroke step";

        currentEvent(appkit::EventType::LeftMouseDragged);
        const PF_EventExtra drag = send(at(PF_Event_DRAG, c.to, PF_Mod_CMD_CTRL_KEY));
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        EXPECT_TRUE(handled(drag));
        // Checked twice: exactly equal to the double computed from the float distance, and within
        // 1e-4 of it.
        EXPECT_DOUBLE_EQ(radiusSlider(), c.radius);
        EXPECT_NEAR(radiusSlider(), c.radius, 1e-4);

        currentEvent(appkit::EventType::LeftMouseUp);
        const PF_EventExtra up = send(at(PF_Event_DRAG, c.to, PF_Mod_CMD_CTRL_KEY, true));
        EXPECT_TRUE(handled(up));
        EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.dragAction(); }), DragAction::DEFAULT);
        // The mouse up resets the drag action to default but keeps the stroke stored.
        EXPECT_TRUE(stroke()) << "the click's stroke stays until the next click";
    }
    // 10 + 36.0555 gives the 46.0555 of the first case. The second case's 10 - 36.0555, about
    // -26.06, is written below zero.
    EXPECT_NEAR(10.0 + static_cast<double>(d), 46.0555, 1e-4);
}

// The stroke of a radius drag stays stored until the next click, so a duplicate made after one comes
// back with its number. The stroke stays the source's: the duplicate reads none, with a warning, and
// its own stroke ends its own container only.
TEST_F(SurfaceMaskBrush, ADuplicatesStrokeLeavesItsSourcesStrokeAlone)
{
    currentEvent(appkit::EventType::LeftMouseDown);
    send(at(PF_Event_DO_CLICK, {100, 100}, PF_Mod_CMD_CTRL_KEY));
    currentEvent(appkit::EventType::LeftMouseUp);
    send(at(PF_Event_DRAG, {130, 80}, PF_Mod_CMD_CTRL_KEY, true));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    // After a radius drag the click's stroke stays stored, so the duplicate is made while the
    // source still holds one.
    const std::shared_ptr<components::masks::HighlightingContext> sourceStroke = stroke();
    ASSERT_TRUE(sourceStroke);
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    {
        // The fixture's events go to the copy in this block.
        const components_test::EffectSwitch toCopy(fx, copy);
        {
            componentstest::LogCapture log;
            EXPECT_FALSE(stroke()) << "the stroke is the source's";
            // Reading the copy's stroke logs exactly one warning. Lines at either capitalisation
            // of the level are counted together.
            EXPECT_EQ(log.linesAt("WARNING").size() + log.linesAt("Warning").size(), 1u);
        }

        // Snapshot, so the mouse up below can be shown to end one container, the copy's own.
        const int ended = provider->terminatedContainers;
        currentEvent(appkit::EventType::LeftMouseDown);
        send(at(PF_Event_DO_CLICK, onModel));
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        const std::shared_ptr<components::masks::HighlightingContext> copyStroke = stroke();
        ASSERT_TRUE(copyStroke);
        // The copy's click makes a new stroke instead of reusing the source's.
        EXPECT_NE(copyStroke, sourceStroke);
        currentEvent(appkit::EventType::LeftMouseUp);
        send(at(PF_Event_DRAG, onModel, 0, true));
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        EXPECT_EQ(provider->terminatedContainers, ended + 1) << "the copy's own container only";
    }

    // The switch has ended, so fx is the source again, and its stored stroke is the same object as
    // before.
    EXPECT_EQ(stroke(), sourceStroke) << "the source keeps its stroke";
}

// The stroke a radius drag leaves stored holds a core tracker until the instance's next click. Deleting
// the instance ends it then, and no other instance's: a duplicate's own stroke stays.
TEST_F(SurfaceMaskBrush, DeletingAnInstanceEndsItsStoredStrokeAndNoOther)
{
    // Baseline of live object handles before either instance stores a stroke.
    const std::size_t handles = utils::liveObjectHandles();
    const auto radiusDrag = [&] {
        currentEvent(appkit::EventType::LeftMouseDown);
        send(at(PF_Event_DO_CLICK, {100, 100}, PF_Mod_CMD_CTRL_KEY));
        currentEvent(appkit::EventType::LeftMouseUp);
        send(at(PF_Event_DRAG, {130, 80}, PF_Mod_CMD_CTRL_KEY, true));
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        ASSERT_TRUE(stroke());
    };
    radiusDrag();
    hostsim::EffectInstance& source = *fx;
    hostsim::EffectInstance& copy = host.duplicateEffect(source);
    {
        const components_test::EffectSwitch toCopy(fx, copy);
        radiusDrag();
    }
    // One handle for each stored stroke: the source's and the copy's.
    EXPECT_EQ(utils::liveObjectHandles(), handles + 2);
    const int ended = provider->terminatedContainers;

    // Removing the source ends exactly one container and frees one handle. The copy's stroke is
    // checked just below.
    host.removeEffect(source);
    EXPECT_EQ(provider->terminatedContainers, ended + 1);
    EXPECT_EQ(utils::liveObjectHandles(), handles + 1);
    {
        const components_test::EffectSwitch toCopy(fx, copy);
        EXPECT_TRUE(stroke()) << "the copy keeps its own stroke";
    }
    host.removeEffect(copy);
    EXPECT_EQ(provider->terminatedContainers, ended + 2);
    EXPECT_EQ(utils::liveObjectHandles(), handles);
    // fx still points at the removed source, so the tear-down must not touch it.
    fx = nullptr; // nothing left for the tear-down to end
}

TEST_F(SurfaceMaskBrush, ReleasingTheCommandKeyFreezesTheRadiusUntilMouseUp)
{
    stream(*fx, maskIds().brushRadius).value.one_d = 10;
    currentEvent(appkit::EventType::LeftMouseDown);
    send(at(PF_Event_DO_CLICK, {100, 100}, PF_Mod_CMD_CTRL_KEY));
    // From (100, 100) to (110, 90) is up and to the right, so the radius grows by about 14.14 from
    // 10.
    send(at(PF_Event_DRAG, {110, 90}, PF_Mod_CMD_CTRL_KEY));
    const double held = radiusSlider();
    EXPECT_GT(held, 10.0);
    // The command key is released here. The radius keeps its value, the drag is not handled, and
    // no paint step runs.
    const PF_EventExtra released = send(at(PF_Event_DRAG, {160, 40}));
    EXPECT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_EQ(radiusSlider(), held);
    EXPECT_FALSE(handled(released));
    EXPECT_TRUE(savedMask().empty()) << "no stroke step either";
    send(at(PF_Event_DRAG, {160, 40}, 0, true));
    EXPECT_EQ(radiusSlider(), held);
    // Mouse up still resets the drag action, even though the last drags were no longer handled.
    EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.dragAction(); }), DragAction::DEFAULT);
}

TEST_F(SurfaceMaskBrush, KeyCodeSixInTheLowBitsLeavesTheModeAndNegativeCodesNever)
{
    const struct {
        A_long code;
        bool leaves;
    } cases[] = {{6, true}, {65542, true}, {-65530, false}, {-6, false}, {7, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Reset for each case, because a case that leaves the mode drops the context.
        setContext(SURFACE_MASK_CONTEXT);
        hostsim::Host::EventSetup key = at(PF_Event_KEYDOWN, onModel);
        key.keyCode = c.code;
        const PF_EventExtra answer = send(key);
        ASSERT_FALSE(failed()) << host.lastReturnMessage();
        EXPECT_EQ(handled(answer), c.leaves);
        EXPECT_EQ((host.lastOutData().out_flags & ae::value(ae::OutFlags::RefreshUI)) != 0, c.leaves);
        EXPECT_EQ(context() == SURFACE_MASK_CONTEXT, !c.leaves);
    }
}

TEST_F(SurfaceMaskBrush, AdjustCursorInTheCompositionWindowShowsTheBrushCursorAndStoresTheMouse)
{
    host.mouse = {321, 123};
    const int invalidations = host.invalidations;
    // An adjust-cursor event in the other window type sets no cursor, stores no mouse position and
    // invalidates nothing.
    hostsim::Host::EventSetup elsewhere = at(PF_Event_ADJUST_CURSOR, onModel);
    elsewhere.window = layerWindow;
    PF_EventExtra answer = send(elsewhere);
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_EQ(answer.u.adjust_cursor.set_cursor, 0);
    EXPECT_EQ(answer.evt_out_flags, 0);
    EXPECT_FALSE(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }));
    EXPECT_EQ(host.invalidations, invalidations);

    answer = send(at(PF_Event_ADJUST_CURSOR, onModel));
    ASSERT_FALSE(failed()) << host.lastReturnMessage();
    EXPECT_EQ(answer.u.adjust_cursor.set_cursor, 82);
    EXPECT_TRUE(handled(answer));
    EXPECT_TRUE(updatesNow(answer));
    EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }), (math::Vec2F{321, 123}));
    // Exactly one invalidation, made with one PF_InvalidateRect call.
    EXPECT_EQ(host.invalidations, invalidations + 1) << "the whole window";
    EXPECT_EQ(host.log().count("PF_InvalidateRect"), 1);
    // After a further adjust-cursor event, the plugin data of the instance must carry
    // doNotUpdateUI.
    bool doNotUpdateUI = false;
    send(at(PF_Event_ADJUST_CURSOR, onModel));
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        doNotUpdateUI = framework::ecwPluginData(effect.inData())->doNotUpdateUI;
    });
    EXPECT_TRUE(doNotUpdateUI);
}

TEST_F(SurfaceMaskBrush, ClosingTheContextLeavesTheModeAndKeepsPaintModeAndBrush)
{
    // A mouse position is stored first, so the last check shows that closing the context keeps it.
    // The zero only gives onRecord a value to return.
    onRecord([](const SurfaceMaskProperties& r) { r.setMousePosition({{4, 5}}); return 0; });
    const PF_EventExtra answer = send(at(PF_Event_CLOSE_CONTEXT, onModel));
    EXPECT_TRUE(handled(answer));
    EXPECT_EQ(context(), components::EventContext::Companion::DEFAULT());
    EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.paintMode(); }), PaintMode::PAINT);
    EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }), (math::Vec2F{4, 5}));
}

TEST_F(SurfaceMaskBrush, WithoutGeometryAStepFailsWithTheUsersTextAndWritesNothing)
{
    // The existing mask {3} must still be there after the failed step.
    saveMask({3});
    // From here on the provider's geometry answers with none, so the click's stroke step fails.
    provider->geo->answerNone = true;
    currentEvent(appkit::EventType::LeftMouseDown);
    send(at(PF_Event_DO_CLICK, onModel));
    EXPECT_TRUE(failed());
    EXPECT_NE(host.lastReturnMessage().find(uiStrings::UIStrings::Exceptions::absentGeo), std::string::npos)
        << host.lastReturnMessage();
    // The click stores its stroke before the step fails, and the failure does not remove it.
    EXPECT_TRUE(stroke()) << "the click's stroke stays";
    // Geometry is restored before the mask is read back, so savedMask reads the tracker normally.
    provider->geo->answerNone = false;
    EXPECT_EQ(savedMask(), (std::set<std::int32_t>{3}));
}

TEST_F(SurfaceMaskBrush, AStepOrStrokeEndWithoutAStoredStrokeIsAMissingReference)
{
    // No click came first, so no stroke is stored. Both an intermediate step and a final mouse up
    // must fail with the same message.
    currentEvent(appkit::EventType::LeftMouseDragged);
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        send(at(PF_Event_DRAG, onModel, 0, last));
        EXPECT_TRUE(failed());
        EXPECT_NE(host.lastReturnMessage().find("No surface-mask stroke is in progress."), std::string::npos)
            << host.lastReturnMessage();
    }
    // Neither failure writes any provider state.
    EXPECT_FALSE(provider->state);
}

} // namespace
