// The effect's composition-window events on the simulated host, through the real effect object and
// the process-wide provider: which tool answers in which context, the flags it hands back and the
// checks every context runs.
#include "StateFixture.h"

#include "solidwatch/components/analysis/AnalysisUIData.h"
#include "solidwatch/components/tracking/TrackingManager.h"
#include "solidwatch/events/UnsupportedLayerWarning.h"

#include "ae/OutFlags.h"
#include "appkit/AppKit.h"
#include "components/EventContext.h"
#include "components/LinksManager.h"
#include "components/camera/CameraManager.h"
#include "components/exports/ExportSurfacePoint.h"
#include "components/exports/SelectPointContext.h"
#include "components/masks/SurfaceMaskProperties.h"
#include "corvane/wn/PoseMath.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "framework/Popup.h"
#include "framework/Task.h"
#include "params/EffectParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace solidwatchtest;
using components::EventContext;
using hostsim::Host;

const EventContext& defaultContext()
{
    // Shorthand for the default context that tools fall back to.
    return EventContext::Companion::DEFAULT();
}

// Sends composition-window events through the real effect, keeping the hand tool off around each
// test and recording the effect's out flags.
class EventRouting : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        plugin->onEventRecord = [this](framework::effect::PFEffect& effect, PF_EventExtra& extra) {
            // When a test installs its own onEvent, the real handler does not run and outFlags
            // keeps the value send reset it to.
            if (plugin->onEvent) {
                return; // a command of the test's own
            }
            plugin->real.event(effect, extra);
            // Kept after the handler so tests can check out flags beyond the event record's own.
            outFlags = effect.outData().outFlags.getValue();
        };
        // The application state is process-wide, so SetUp and TearDown both reset it and no test
        // inherits an engaged hand tool.
        setHandTool(false);
    }
    void TearDown() override
    {
        setHandTool(false);
        StateFixture::TearDown();
    }

    // The host's hand tool, as a middle-button press of the application's current event.
    static void setHandTool(bool engaged)
    {
        appkit::ApplicationState state;
        // Reports an application with a key window. Only the engaged case adds a current event, an
        // OtherMouseDown.
        state.hasApplication = true;
        state.hasKeyWindow = true;
        if (engaged) {
            state.currentEvent = appkit::Event{appkit::EventType::OtherMouseDown, 0};
        }
        appkit::setApplicationState(state);
    }

    // Sends the event; answers the record as the effect left it.
    PF_EventExtra send(const Host::EventSetup& setup)
    {
        // Reset before each event so a value left by an earlier event cannot pass for this one's.
        outFlags = 0;
        const PF_Err err = host.event(*fx, setup);
        // Every event sent here must succeed; the host's last message explains a failure.
        EXPECT_EQ(err, PF_Err_NONE) << host.lastReturnMessage();
        return host.lastEvent();
    }
    PF_EventExtra send(PF_EventType type) { return send(Host::EventSetup::ofType(type)); }

    void setContext(const EventContext& context)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { components::eventContext(effect, context); });
    }
    EventContext context()
    {
        EventContext read;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { read = components::eventContext(effect); });
        return read;
    }
    // Keys a cube 600 units in front of the camera at frame 0; answers the middle of its image on row
    // 180, in layer pixels, as the tracker's own picking sees it.
    PF_Point keyCubeInView()
    {
        // Selects the cube primitive; the stream holds the option's value plus one.
        stream(*fx, params::SolidWatchParams::GeoManager::Primitive::get().root).value.one_d =
            static_cast<int>(GeoManager::PrimitiveOption::CUBE) + 1;
        PF_Point centre{};
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) {
                // A row-major translation by -600 on z. Applied after the inverse view, it places
                // the model 600 units ahead of the camera at frame 0.
                const math::Mat4F ahead = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -600, 0, 0, 0, 1);
                tracker.setKeyframe(utils::Frame{0}, math::times(math::inverse(tracker.viewMat(utils::Frame{0})), ahead));
            });
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                std::vector<A_long> hits;
                // Samples row 180 every 4 pixels from 0 to 636 and takes the middle hit. With no
                // hit, `centre` stays {0, 0}, which the callers' checks for values above 10
                // reject.
                for (A_long x = 0; x < 640; x += 4) {
                    if (tracker.getSurfacePoint(utils::Frame{0}, math::Vec2F(static_cast<float>(x), 180))) {
                        hits.push_back(x);
                    }
                }
                if (!hits.empty()) {
                    centre = {hits[hits.size() / 2], 180};
                }
                return 0;
            });
        });
        return centre;
    }
    // Picking as the user starts it: the "Export" button of the surface-point export.
    void startPicking()
    {
        // Pressing "Export" must switch the instance into the picking context.
        ASSERT_EQ(changeParam(*fx, exportButtons().exportDefault, 0), PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(context(), components::exports::SELECT_POINT_CONTEXT);
    }
    static const params::ExportParameters::SurfacePoint::ExportButton& exportButtons()
    {
        return params::ExportParameters::SurfacePoint::ExportButton::get();
    }
    // "Export" shown and "Choose Point" hidden: no picking pending.
    bool showsExport()
    {
        // Checks both buttons, so either one hidden on its own does not count.
        return !stream(*fx, exportButtons().exportDefault).hidden && stream(*fx, exportButtons().exportSelection).hidden;
    }
    // The warning's red band.
    int warningsDrawn() { return host.log().count("PaintRect"); }

    // The output record's out flags as the last event left them.
    std::int32_t outFlags = 0;
};

TEST_F(EventRouting, WhileTheHandToolIsEngagedOnlyDrawEventsAreRouted)
{
    setContext(components::exports::SELECT_POINT_CONTEXT);
    // Sets the flag that unsupportedLayerText turns into the adjustment-layer text, so a warning
    // is due at the next draw.
    layer->flags |= 0x200;
    setHandTool(true);
    const int warningsBefore = warningsDrawn();

    Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
    // Key code 6, which ends picking when the hand tool is off.
    key.keyCode = 6;
    EXPECT_EQ(send(key).evt_out_flags, 0);
    EXPECT_EQ(send(PF_Event_DO_CLICK).evt_out_flags, 0);
    const PF_EventExtra cursor = send(PF_Event_ADJUST_CURSOR);
    EXPECT_EQ(cursor.evt_out_flags, 0);
    // 92 is the cursor the picking test expects; with the hand tool engaged it is not set.
    EXPECT_NE(cursor.u.adjust_cursor.set_cursor, 92);
    EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, 0);
    // The four ignored events leave picking and the warning untouched.
    EXPECT_EQ(context(), components::exports::SELECT_POINT_CONTEXT);
    EXPECT_EQ(warningsDrawn(), warningsBefore);

    // Only the draw is routed, and it draws the warning once.
    EXPECT_EQ(send(PF_Event_DRAW).evt_out_flags, PF_EO_HANDLED_EVENT) << "the warning";
    EXPECT_EQ(warningsDrawn(), warningsBefore + 1);
}

TEST_F(EventRouting, PickingShowsTheCrossHairEverywhereAndFollowsTheMouseInTheCompositionWindow)
{
    struct Case {
        const char* name;
        bool withoutContext;
        PF_WindowType window;
        A_long flags;
        bool followed;
    };
    // Only the composition window with a context follows the mouse: UPDATE_NOW joins the handled
    // flag, one invalidation happens and the mouse data becomes 37, 21.
    const Case cases[] = {
        {"composition window", false, PF_Window_COMP, PF_EO_UPDATE_NOW | PF_EO_HANDLED_EVENT, true},
        {"no context", true, PF_Window_COMP, PF_EO_HANDLED_EVENT, false},
        {"layer window", false, 1, PF_EO_HANDLED_EVENT, false},
    };
    // The mouse sits at 37, 21 in every case.
    host.mouse = PF_Point{37, 21};
    for (const Case& c : cases) {
        setContext(components::exports::SELECT_POINT_CONTEXT);
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            // The mouse data is cleared for each case, so a stored position can only come from
            // this event.
            components::exports::mouseData(effect).setX(std::nullopt);
            components::exports::mouseData(effect).setY(std::nullopt);
        });
        const int invalidations = host.invalidations;
        Host::EventSetup setup = Host::EventSetup::ofType(PF_Event_ADJUST_CURSOR);
        setup.withoutContext = c.withoutContext;
        setup.window = c.window;
        const PF_EventExtra answer = send(setup);
        // Every case shows the picking cursor, 92, whether or not it follows the mouse.
        EXPECT_EQ(answer.u.adjust_cursor.set_cursor, 92) << c.name;
        EXPECT_EQ(answer.evt_out_flags, c.flags) << c.name;
        EXPECT_EQ(host.invalidations - invalidations, c.followed ? 1 : 0) << c.name;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            const auto mouse = components::exports::mouseData(effect);
            EXPECT_EQ(mouse.x(), c.followed ? std::optional<std::int32_t>(37) : std::nullopt) << c.name;
            EXPECT_EQ(mouse.y(), c.followed ? std::optional<std::int32_t>(21) : std::nullopt) << c.name;
        });
    }
}

TEST_F(EventRouting, KeyCodeSixEndsPickingByItsLowSixteenBitsAndNoKeyActsInTheDefaultContext)
{
    struct Case {
        A_long code;
        bool ends;
    };
    // 0x10006 ends picking just as 6 does, since its low sixteen bits are 6, while 7, 0 and -6 do
    // not. The minimum A_long plus 6 also has 6 in its low sixteen bits, yet is expected not to
    // end it.
    const Case cases[] = {{6, true}, {0x10006, true}, {7, false}, {0, false}, {-6, false},
                          {std::numeric_limits<A_long>::min() + 6, false}};
    for (const Case& c : cases) {
        setContext(components::exports::SELECT_POINT_CONTEXT);
        Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
        key.keyCode = c.code;
        const PF_EventExtra answer = send(key);
        EXPECT_EQ(answer.evt_out_flags, c.ends ? PF_EO_HANDLED_EVENT : 0) << c.code;
        // Ending picking also sets RefreshUI in the effect's out flags.
        EXPECT_EQ((outFlags & ae::value(ae::OutFlags::RefreshUI)) != 0, c.ends) << c.code;
        EXPECT_EQ(context(), c.ends ? defaultContext() : components::exports::SELECT_POINT_CONTEXT) << c.code;
    }
    // In the default context, key 6 is neither handled nor refreshes the UI.
    setContext(defaultContext());
    Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = 6;
    EXPECT_EQ(send(key).evt_out_flags, 0);
    EXPECT_EQ(outFlags & ae::value(ae::OutFlags::RefreshUI), 0);
}

TEST_F(EventRouting, ClosingThePickingContextGoesBackToTheDefault)
{
    setContext(components::exports::SELECT_POINT_CONTEXT);
    // Closing is not marked handled, yet the context still goes back.
    EXPECT_EQ(send(PF_Event_CLOSE_CONTEXT).evt_out_flags, 0);
    EXPECT_EQ(context(), defaultContext());
}

// A copy of an instance made while its track ran keeps the context but not the track: an idle event
// puts it back into the default context instead of failing at every tick.
TEST_F(EventRouting, ARunningTrackContextWithoutItsTrackFallsBackToTheDefault)
{
    // The running-track context with no progress data stored.
    setContext(solidwatch::components::tracking::RUNNING_TRACKING_CONTEXT());
    EXPECT_EQ(send(PF_Event_DRAW).evt_out_flags, 0) << "nothing to draw";
    EXPECT_EQ(send(PF_Event_DRAG).evt_out_flags, 0);
    // Draw and drag answer 0 and leave the context alone; only the idle event resets it.
    EXPECT_EQ(context(), solidwatch::components::tracking::RUNNING_TRACKING_CONTEXT());
    EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, 0);
    EXPECT_EQ(context(), defaultContext());
}

TEST_F(EventRouting, EstimatingTheFocalLengthStaysOnOnlyAtTheFrameWhereItWasSwitchedOn)
{
    const params::ParamId& estimate = params::SolidWatchParams::CameraManager::get().estimateFocalLength;
    // Reads the stored estimation frame inside a command.
    const auto estimationFrame = [&] {
        std::optional<utils::Frame> frame;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            frame = components::camera::CameraManager::get().cameraManagementProperties(effect).flEstimationFrame();
        });
        return frame;
    };
    const auto setEstimationFrame = [&](std::optional<utils::Frame> frame) {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            components::camera::CameraManager::get().cameraManagementProperties(effect).flEstimationFrame(frame);
        });
    };

    // With estimation off, an idle event updates no parameter UI and stores no frame.
    send(PF_Event_IDLE);
    EXPECT_EQ(host.log().count("PF_UpdateParamUI"), 0) << "off: nothing to guard";
    EXPECT_EQ(estimationFrame(), std::nullopt);

    struct Case {
        std::optional<utils::Frame> stored;
        bool switchedOff;
    };
    // A stored frame other than 0, or none at all, switches estimation off with one UI update; a
    // stored 0 keeps it on. In every case the frame reads 0 afterwards.
    for (const Case c : {Case{std::nullopt, true}, Case{utils::Frame{3}, true}, Case{utils::Frame{0}, false}}) {
        // Estimation is switched on again for each case.
        stream(*fx, estimate).value = value(1);
        setEstimationFrame(c.stored);
        const int updates = host.log().count("PF_UpdateParamUI");
        EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, 0);
        EXPECT_EQ(host.log().count("PF_UpdateParamUI") - updates, c.switchedOff ? 1 : 0);
        EXPECT_EQ(estimationFrame(), std::optional<utils::Frame>(utils::Frame{0}));
    }
}

TEST_F(EventRouting, AnIdleInstanceOfARunningAnalysisJoinsItsListOnceAndFlagsEveryTime)
{
    namespace analysis = solidwatch::components::analysis;
    // A key for this test's own entry in the analysis list.
    constexpr std::int32_t key = 4711;
    std::optional<framework::effect::AEGPEffectConstructorArgs> identity;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // The instance's identity, to compare with the entry's list.
        identity.emplace(framework::effect::sublimate(effect));
        // An entry whose flag is false and whose lists are empty.
        analysis::setAnalysisUIData(analysis::properties(effect), key,
                                    analysis::AnalysisUIData{std::make_shared<std::atomic<bool>>(false), {}, {}});
    });
    // Both idle events are handled, and the list still holds this instance only once.
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, PF_EO_HANDLED_EVENT) << tick;
        const std::optional<analysis::AnalysisUIData> entry = analysis::getAnalysisUIData(key);
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->effects.size(), 1u) << tick;
        EXPECT_EQ(entry->effects[0].id, identity->id);
    }
    // Without the entry, an idle event is no longer handled.
    analysis::analysisUIData().erase(analysis::AnalysisUIDataKey{key});
    EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, 0) << "no run, no flag";
}

TEST_F(EventRouting, TheWarningIsDrawnOnlyInTheCompositionWindowAndOverTheToolsDrawing)
{
    // Narrower than the composition, so the size warning is due.
    layer->width = 320; // the composition stays 640 x 360
    Host::EventSetup dontDraw = Host::EventSetup::ofType(PF_Event_DRAW);
    dontDraw.inFlags = PF_EI_DONT_DRAW;
    Host::EventSetup layerWindow = Host::EventSetup::ofType(PF_Event_DRAW);
    layerWindow.window = 1;
    Host::EventSetup noContext = Host::EventSetup::ofType(PF_Event_DRAW);
    noContext.withoutContext = true;
    // Three draws that must not show the warning: DONT_DRAW set, the layer window and no context.
    for (const Host::EventSetup& setup : {dontDraw, layerWindow, noContext}) {
        send(setup);
    }
    EXPECT_EQ(warningsDrawn(), 0);

    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // A keyframe, so the draw also renders the model.
        provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{0}, inFront); });
    });
    // Cleared so the names below come from the next draw only.
    host.log().clear();
    EXPECT_EQ(send(PF_Event_DRAW).evt_out_flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    const std::vector<std::string> names = host.log().names();
    const auto image = std::find(names.begin(), names.end(), "DrawImage");
    const auto band = std::find(names.begin(), names.end(), "PaintRect");
    ASSERT_NE(image, names.end()) << "the model was drawn";
    ASSERT_NE(band, names.end()) << "the warning was drawn";
    // The model's image comes first and the warning's band after it.
    EXPECT_LT(image, band);
}

TEST_F(EventRouting, TheDefaultContextGivesClicksAndDragsToThePinTool)
{
    // Runs a click and its drags as one gesture and expects no step to fail.
    const auto gesture = [&](PF_Point at, Host::MouseButton button, std::vector<PF_Point> drags) {
        Host::Gesture g;
        g.click.screenPoint = at;
        g.button = button;
        g.drags = std::move(drags);
        const std::vector<Host::GestureStep> steps = host.gesture(*fx, g);
        for (const Host::GestureStep& step : steps) {
            EXPECT_EQ(step.err, PF_Err_NONE) << host.lastReturnMessage();
        }
        return steps;
    };

    // Centre of the cube on row 180; the checks for values above 10 reject the {0, 0} of a miss.
    const PF_Point centre = keyCubeInView();
    ASSERT_GT(centre.h, 10);
    ASSERT_GT(centre.v, 10);

    // On the model: a new pin, dragged and committed at the release.
    const auto onModel = gesture(centre, Host::MouseButton::Left, {{centre.h + 2, centre.v + 1}, {centre.h + 4, centre.v + 2}});
    // One step for the click and one for each of the two drags.
    ASSERT_EQ(onModel.size(), 3u) << "the click asked for drag events";
    EXPECT_EQ(onModel[0].answer.evt_out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_TRUE(onModel[0].answer.u.do_click.send_drag);
    // The restored state holds the new pin and a keyframe at 0.
    EXPECT_EQ(restored().pins, 1u);
    EXPECT_EQ(restored().keyframes, std::vector<int>{0});

    // Beside the model: nothing, and no drag.
    const auto beside = gesture({2, 2}, Host::MouseButton::Left, {{3, 3}});
    // The click beside the model asks for no drag, so its drag is never sent.
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].answer.evt_out_flags, 0);
    EXPECT_FALSE(beside[0].answer.u.do_click.send_drag);
    EXPECT_EQ(restored().pins, 1u);

    // A drag event without a drag in progress does nothing.
    EXPECT_EQ(send(PF_Event_DRAG).evt_out_flags, 0);

    // A right click always runs its edit and is handled; on the pin it removes it.
    EXPECT_EQ(gesture({2, 2}, Host::MouseButton::Right, {}).at(0).answer.evt_out_flags, PF_EO_HANDLED_EVENT);
    // The right click beside the model removes no pin.
    EXPECT_EQ(restored().pins, 1u);
    // The pin was committed where the drag ended, centre plus (4, 2), so a right click there
    // removes it.
    EXPECT_EQ(gesture({centre.h + 4, centre.v + 2}, Host::MouseButton::Right, {}).at(0).answer.evt_out_flags,
              PF_EO_HANDLED_EVENT);
    EXPECT_EQ(restored().pins, 0u);

    // Without geometry no click is taken.
    stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
        static_cast<int>(GeoManager::SourceOption::FILE) + 1;
    // Neither button's click is taken then.
    EXPECT_EQ(gesture(centre, Host::MouseButton::Left, {}).at(0).answer.evt_out_flags, 0);
    EXPECT_EQ(gesture(centre, Host::MouseButton::Right, {}).at(0).answer.evt_out_flags, 0);
}

TEST_F(EventRouting, APickingClickEndsPickingAndExportsThePointUnderTheMouseOnly)
{
    const PF_Point centre = keyCubeInView();
    ASSERT_GT(centre.h, 10);
    struct Case {
        PF_Point at;
        std::size_t newLayers;
    };
    // A click beside the model and one on it both end picking, but only the one on the model adds
    // a layer.
    for (const Case c : {Case{{2, 2}, 0}, Case{centre, 1}}) {
        setContext(components::exports::SELECT_POINT_CONTEXT);
        const std::size_t layers = comp->layers.size();
        Host::EventSetup click = Host::EventSetup::ofType(PF_Event_DO_CLICK);
        click.screenPoint = c.at;
        EXPECT_EQ(send(click).evt_out_flags, PF_EO_HANDLED_EVENT) << c.at.h;
        EXPECT_EQ(context(), defaultContext()) << c.at.h;
        EXPECT_EQ(comp->layers.size() - layers, c.newLayers) << c.at.h;
    }
}

// The surface point exported by a click is the tracker's own at the image point (layer x, height - layer y),
// and the effect's layer, whose name two layers share, is renamed before the exported layer's
// expressions name it.
TEST_F(EventRouting, APickingClickRenamesATwiceUsedLayerNameThenExportsTheTrackersPointUnderTheMouse)
{
    const PF_Point centre = keyCubeInView();
    ASSERT_GT(centre.h, 10);
    // Adds a second layer named "Clip", so the effect's layer shares its name and must be renamed.
    host.project().addLayer(*comp, "Clip");
    using Export = components::exports::ExportSurfacePoint;
    const Export& exports = Export::get();
    const params::ExportParameters::SurfacePoint& ids = params::ExportParameters::SurfacePoint::get();
    // A linked export in 3D mode; the popup's raw index is looked up from its layout.
    stream(*fx, ids.linked).value.one_d = 1;
    stream(*fx, ids.mode).value.one_d = framework::requireRawIndexOf(
        exports.modePopupLayout, framework::PopupOption::fromObject(Export::DimensionMode::MODE_3D, "").id);
    // Off the middle row, so an image point taken with y down would be another point of the cube.
    const PF_Point at{centre.h, centre.v - 20};
    std::optional<corvane::wn::SurfacePoint> expected, mirrored;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            // The point with y measured up from the bottom, 360 - v, is the one the click must
            // export; `mirrored` takes y as given.
            expected = tracker.getSurfacePoint(utils::Frame{0}, math::Vec2F(static_cast<float>(at.h), 360.0f - at.v));
            mirrored = tracker.getSurfacePoint(utils::Frame{0}, math::Vec2F(static_cast<float>(at.h), static_cast<float>(at.v)));
            return 0;
        });
    });
    ASSERT_TRUE(expected && mirrored);
    const auto idsOf = [](const corvane::wn::SurfacePoint& p) {
        return std::vector<std::uint32_t>(p.surfacePoint.pointIds, p.surfacePoint.pointIds + 3);
    };
    // The two points differ, so the exported point shows which convention was used.
    ASSERT_NE(idsOf(*expected), idsOf(*mirrored));

    startPicking();
    const std::size_t layers = comp->layers.size();
    // Records the layers present before the click, so the new one can be found by pointer.
    std::set<const hostsim::Layer*> before;
    for (const auto& existing : comp->layers) {
        before.insert(existing.get());
    }
    Host::EventSetup click = Host::EventSetup::ofType(PF_Event_DO_CLICK);
    click.screenPoint = at;
    EXPECT_EQ(send(click).evt_out_flags, PF_EO_HANDLED_EVENT);
    // The effect's layer got the suffix " 1".
    EXPECT_EQ(layer->name, "Clip 1");
    EXPECT_EQ(context(), defaultContext());
    EXPECT_TRUE(showsExport());
    ASSERT_EQ(comp->layers.size(), layers + 1);
    const auto added = std::find_if(comp->layers.begin(), comp->layers.end(),
                                    [&](const auto& candidate) { return !before.contains(candidate.get()); });
    ASSERT_NE(added, comp->layers.end());
    const hostsim::Layer& exported = **added;
    // The export's X rotation expression names the layer by its new name.
    EXPECT_NE(exported.streams.at(AEGP_LayerStream_ROTATE_X).expression.find(u"thisComp.layer(\"Clip 1\")"),
              std::u16string::npos)
        << "renamed before the expressions were made";
    components::SurfacePointsLinks::Links links;
    // A single link, holding the exported surface point.
    inCommand(*fx, [&](framework::effect::PFEffect& effect) { links = components::linksManager(effect).links(); });
    ASSERT_EQ(links.size(), 1u);
    const corvane::wn::SurfacePoint& made = links.begin()->second.surfacePoint;
    // The link has the same triangle ids and barycentric coordinates as the tracker's point.
    EXPECT_EQ(idsOf(made), idsOf(*expected));
    EXPECT_FLOAT_EQ(made.surfacePoint.barycentric.x, expected->surfacePoint.barycentric.x);
    EXPECT_FLOAT_EQ(made.surfacePoint.barycentric.y, expected->surfacePoint.barycentric.y);

    // The next click is no longer picking.
    send(click);
    // Picking has ended, so the second click adds no layer.
    EXPECT_EQ(comp->layers.size(), layers + 1);
}

// Picking started by the "Export" button ends by the key, a click beside the model or the window's
// closing; only the closing leaves "Choose Point" to be pressed.
TEST_F(EventRouting, EachWayOutOfPickingGivesTheExportButtonsBack)
{
    struct Case {
        const char* name;
        Host::EventSetup event;
        bool chooseLeft;
    };
    Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = 6;
    Host::EventSetup beside = Host::EventSetup::ofType(PF_Event_DO_CLICK);
    // A click at 2, 2, beside the cube.
    beside.screenPoint = {2, 2};
    const Case cases[] = {{"key 6", key, false},
                          {"click beside the model", beside, false},
                          {"window closed", Host::EventSetup::ofType(PF_Event_CLOSE_CONTEXT), true}};
    // The cube must sit away from the corner click at 2, 2.
    ASSERT_GT(keyCubeInView().h, 10) << "the model away from the corner";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPicking();
        // While picking, "Export" is hidden or "Choose Point" is shown.
        EXPECT_FALSE(showsExport());
        const std::size_t layers = comp->layers.size();
        send(c.event);
        EXPECT_EQ(context(), defaultContext());
        EXPECT_EQ(comp->layers.size(), layers);
        // The key and the click give both buttons back; closing leaves "Choose Point" shown and
        // "Export" hidden.
        EXPECT_EQ(showsExport(), !c.chooseLeft);
        if (c.chooseLeft) {
            EXPECT_TRUE(stream(*fx, exportButtons().exportDefault).hidden);
            // Pressing "Choose Point" then gives "Export" back.
            ASSERT_EQ(changeParam(*fx, exportButtons().exportSelection, 0), PF_Err_NONE);
            EXPECT_TRUE(showsExport());
        }
    }
}

// During a running track a click, a key press or closing the window asks the job to stop; a drag or a
// cursor event does not, and with the host's hand tool engaged not even a click does. The job is one
// of the instance's scheduler that runs until it is cancelled.
TEST_F(EventRouting, ARunningTrackIsStoppedByClicksKeysAndClosingOnly)
{
    namespace tracking = solidwatch::components::tracking;
    const struct {
        const char* name;
        PF_EventType type;
        bool handTool;
        bool stops;
    } rows[] = {
        {"click", PF_Event_DO_CLICK, false, true},
        {"close context", PF_Event_CLOSE_CONTEXT, false, true},
        {"key down", PF_Event_KEYDOWN, false, true},
        {"drag", PF_Event_DRAG, false, false},
        {"adjust cursor", PF_Event_ADJUST_CURSOR, false, false},
        {"click with the hand tool", PF_Event_DO_CLICK, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<framework::JobID> job;
        utils::ObjectHandle record = 0;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            // A job that loops on yieldToIdle forever.
            effect.scheduler().schedule([](const utils::Lifetime&) -> framework::Task<> {
                for (;;) {
                    co_await framework::yieldToIdle();
                }
            });
            // Taken right after scheduling, as the scheduler's current job.
            job = effect.scheduler().currentJobID();
            // Progress data and the running context together make the instance a running track.
            record = tracking::properties(effect).setProgressData(std::make_shared<tracking::ProgressData>());
            components::eventContext(effect, tracking::RUNNING_TRACKING_CONTEXT());
        });
        ASSERT_TRUE(job);
        // Engaged only for the last row.
        setHandTool(row.handTool);

        // No event is marked handled; only the job's cancel flag differs between rows.
        EXPECT_EQ(send(row.type).evt_out_flags, 0);
        EXPECT_EQ(framework::jobsStorage().at(*job).isCancelled(), row.stops);

        setHandTool(false);
        // Cancels the job in every row, then idles up to three times until the job storage is
        // empty.
        framework::jobsStorage().at(*job).cancel();
        for (int calls = 0; calls < 3 && !framework::jobsStorage().empty(); ++calls) {
            framework::idleManager().idle();
        }
        ASSERT_TRUE(framework::jobsStorage().empty());
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            // Ends the progress record and resets the context, so the next row starts clean.
            tracking::properties(effect).endProgressData(record);
            components::eventContext(effect, defaultContext());
        });
    }
}

TEST_F(EventRouting, ARunningTrackBringsTheCompositionToItsFrameOnIdleEventsWhileTheyDiffer)
{
    namespace tracking = solidwatch::components::tracking;
    utils::ObjectHandle record = 0;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // Progress at frame 5, with no job.
        record = tracking::properties(effect).setProgressData(
            std::make_shared<tracking::ProgressData>(tracking::ProgressData{nullptr, utils::Frame{5}}));
        components::eventContext(effect, tracking::RUNNING_TRACKING_CONTEXT());
    });
    for (const PF_EventType ignored : {PF_Event_DRAG, PF_Event_ADJUST_CURSOR}) {
        EXPECT_EQ(send(ignored).evt_out_flags, 0) << ignored;
    }
    // Puts the composition at time 0.
    comp->item->currentTime = {0, 30};
    EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, PF_EO_HANDLED_EVENT);
    // Time is value / scale seconds. At 30 frames per second, frame 5 is 1/6 s, so value * 30 must
    // equal 5 * scale.
    EXPECT_EQ(comp->item->currentTime.value * 30, 5 * comp->item->currentTime.scale) << "frame 5 of 30 per second";
    // Once the frames match, an idle event is not handled.
    EXPECT_EQ(send(PF_Event_IDLE).evt_out_flags, 0) << "already there";
    // The context stays running throughout.
    EXPECT_EQ(context(), tracking::RUNNING_TRACKING_CONTEXT());
    inCommand(*fx, [&](framework::effect::PFEffect& effect) { tracking::properties(effect).endProgressData(record); });
}

TEST_F(EventRouting, TheSurfaceMaskToolHearsTheEventsOfItsContext)
{
    // Puts the instance in the surface-mask context.
    setContext(components::masks::SURFACE_MASK_CONTEXT);
    Host::EventSetup key = Host::EventSetup::ofType(PF_Event_KEYDOWN);
    key.keyCode = 6;
    send(key);
    EXPECT_EQ(context(), defaultContext()) << "key code 6 leaves the brush mode";
}

// What an earlier stage did stays; the later stages do not run.
TEST_F(EventRouting, AFailingStageEndsTheCall)
{
    keyCubeInView();
    // Sets the adjustment flag, so a warning would follow the model's drawing.
    layer->flags |= 0x200;
    // DrawImage fails with error 1 during this event.
    host.log().failOn("DrawImage", 1);
    host.event(*fx, Host::EventSetup::ofType(PF_Event_DRAW));
    EXPECT_NE(host.lastReturnMessage(), "") << "the failure is reported";
    // The warning stage after the failing draw did not run.
    EXPECT_EQ(warningsDrawn(), 0);
    host.log().clearInjections();
    // With the injection gone, the same draw succeeds and draws the warning once.
    EXPECT_EQ(send(PF_Event_DRAW).evt_out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(warningsDrawn(), 1);
}

// The rules in order of precedence, from a default layer of a 640 x 360 composition.
TEST(UnsupportedLayerWarning, ChoosesTheFirstRuleThatMatches)
{
    using solidwatch::events::LayerPlacement;
    const std::string_view size =
        "Unfortunately, SolidWatch doesn't support layers with dimensions that differ from the composition "
        "dimensions.\nYou can embed such layers into precomp layers and then use SolidWatch on these precomp layers.";
    const std::string_view transform =
        "Unfortunately, SolidWatch doesn't support layers whose anchor, position, scale or rotation values differ "
        "from the default ones.\nYou can embed such layers into precomp layers and then use SolidWatch on these "
        "precomp layers.";
    const std::string_view adjustment =
        "Unfortunately, SolidWatch doesn't support adjustment layers.\nYou can use SolidWatch on precomp layers.";
    // A default layer that fills the composition: anchor and position both at 320, 180, and scale
    // 100 by 100.
    const LayerPlacement base{640, 360, {320, 180, 0}, {320, 180, 0}, {100, 100}, 0, 1, 640, 360};
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        LayerPlacement placement;
        std::optional<std::string_view> text;
    };
    // Copies the default placement and applies one change to it.
    auto with = [&](auto change) {
        LayerPlacement p = base;
        change(p);
        return p;
    };
    // The adjustment case also has another width, yet gets the adjustment text, so that rule comes
    // before the size rule. The 1921-wide composition, with position 960.9 against anchor 960,
    // still gets no warning. Anchor 179.5, position 321, 1e12 or NaN, any rotation and scale 99.9
    // all give the transform text.
    const Case cases[] = {
        {"default layer", base, std::nullopt},
        {"adjustment layer of another size",
         with([](LayerPlacement& p) { p.flags |= 0x200; p.layerWidth = 100; }), adjustment},
        {"other width", with([](LayerPlacement& p) { p.layerWidth = 639; }), size},
        {"other height", with([](LayerPlacement& p) { p.layerHeight = 361; }), size},
        {"odd composition, fraction dropped",
         with([](LayerPlacement& p) {
             p.compWidth = p.layerWidth = 1921;
             p.position = {960.9, 180, 0};
             p.anchorPoint = {960, 180, 0};
         }),
         std::nullopt},
        {"position one pixel off", with([](LayerPlacement& p) { p.position = {321, 180, 0}; }), transform},
        {"anchor moved", with([](LayerPlacement& p) { p.anchorPoint = {320, 179.5, 0}; }), transform},
        {"position far out", with([](LayerPlacement& p) { p.position = {1e12, 180, 0}; }), transform},
        {"position NaN", with([&](LayerPlacement& p) { p.position = {nan, 180, 0}; }), transform},
        {"rotation NaN", with([](LayerPlacement& p) { p.rotation = std::numeric_limits<float>::quiet_NaN(); }),
         transform},
        {"rotated", with([](LayerPlacement& p) { p.rotation = 0.5f; }), transform},
        {"scaled", with([](LayerPlacement& p) { p.scale = {100, 99.9}; }), transform},
        {"scale NaN", with([&](LayerPlacement& p) { p.scale = {nan, 100}; }), transform},
    };
    for (const Case& c : cases) {
        // A nullopt text means no warning.
        EXPECT_EQ(solidwatch::events::unsupportedLayerText(c.placement), c.text) << c.name;
    }
}

TEST_F(EventRouting, TheLayerPlacementIsReadFromTheHostLayer)
{
    layer->flags |= 0x200;
    // Position and anchor are read as given, with no check against the defaults.
    layer->streams[AEGP_LayerStream_POSITION].value.three_d = {12.5, -3, 7};
    layer->streams[AEGP_LayerStream_ANCHORPOINT].value.three_d = {1, 2, 3};
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        const solidwatch::events::LayerPlacement placement = solidwatch::events::layerPlacement(effect);
        // The composition size comes from the host; scale 100, 100 and rotation 0 come from the
        // layer's untouched streams.
        EXPECT_EQ(placement.compWidth, 640);
        EXPECT_EQ(placement.compHeight, 360);
        EXPECT_EQ(placement.position, math::Vec3D(12.5, -3, 7));
        EXPECT_EQ(placement.anchorPoint, math::Vec3D(1, 2, 3));
        EXPECT_EQ(placement.scale, math::Vec2D(100, 100));
        EXPECT_EQ(placement.rotation, 0.0f);
        EXPECT_EQ(placement.flags & 0x200, 0x200);
        EXPECT_EQ(placement.layerWidth, 640);
        EXPECT_EQ(placement.layerHeight, 360);
    });
}

} // namespace
