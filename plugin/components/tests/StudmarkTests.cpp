// The pin tool over the simulated host and a real core tracker: a unit cube 5 units in front of a
// 1000 px camera on 1920 x 1080 frames, its results kept in memory. The composition window shows the
// layer shifted by a translation, so screen distances are layer distances.
#include "ComponentsHost.h"
#include "HostFixture.h"
#include "TestProviders.h"

#include "components/AppearanceManager.h"
#include "components/camera/CameraManager.h"
#include "components/draw/DrawGeoData.h"
#include "components/studmark/Studmark.h"
#include "components/studmark/StudmarkProperties.h"

#include "ae/OutFlags.h"
#include "appkit/AppKit.h"
#include "framework/SequenceData.h"
#include "params/EffectParameters.h"
#include "utils/ObjectHandles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using components::studmark::Studmark;
using components::studmark::StudmarkContext;
using components::studmark::studmarkProperties;
using components_test::ComponentsHost;
using components_test::RecordingProvider;
using components_test::TestContainer;
using components_test::TestProvider;
using corvane::wn::MutableTracker;
using corvane::wn::Tracker;

// Column-major: the identity rotation with the translation (0, 0, -5), so the cube's centre is 5
// units down the camera's -z axis.
const math::Mat4F CUBE_IN_FRONT = math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1);
constexpr A_long layerHeight = 1080;
// Where the window shows the layer's origin.
constexpr A_long shiftX = 120;
// The window shift is (120, -40), applied through layerToComp in every event sent below.
constexpr A_long shiftY = -40;
// Screen points of the cube's front face (the image centre is at screen (1080, 500)).
constexpr PF_Point onModel{1080, 500};
// Screen (125, 20) is image point (5, 1020), near a corner of the frame and far from the cube.
constexpr PF_Point offModel{shiftX + 5, shiftY + 60};

// Removes the window shift and turns y upward: onModel (1080, 500) becomes layer (960, 540) and
// then image (960, 1080 - 540) = (960, 540).
math::Vec2F imagePointOf(PF_Point screen)
{
    return {static_cast<float>(screen.h - shiftX), static_cast<float>(layerHeight - (screen.v - shiftY))};
}

// The known camera: 1000 px focal length unless the tracker holds another, principal point at the
// image centre, looking down -z; image y points up.
math::Vec2F project(const math::Vec3F& cameraPoint, double focalLength = 1000.0)
{
    // Points in front of the camera have negative z, so the depth is positive. A point at (0.5, 0,
    // -5) projects to (960 + 1000 * 0.5 / 5, 540) = (1060, 540).
    const double depth = -static_cast<double>(cameraPoint.z());
    return {static_cast<float>(960.0 + focalLength * cameraPoint.x() / depth),
            static_cast<float>(540.0 + focalLength * cameraPoint.y() / depth)};
}

class StudmarkTest : public ComponentsHost {
protected:
    // The in-memory storage starts every tracker with the cube pose. The layout adds the
    // Appearance topic, whose pin radius stream setTolerance writes.
    StudmarkTest()
    {
        storage->defaultModel = CUBE_IN_FRONT;
        provider->storage = storage;
        plugin->provider = provider;
        plugin->layout = [](framework::EcwContainer& root) {
            framework::topic(root, params::AppearanceParameters::get().appearance,
                             [](framework::EcwTopic& topic) { components::AppearanceManager::get().layout(topic); });
        };
        // Snapshot of the live handle count that TearDown compares against.
        handlesBefore_ = utils::liveObjectHandles();
    }

    void SetUp() override
    {
        fx = &applyEffect();
        // Pins within 8 screen pixels of a click are picked, unless a test changes this.
        setTolerance(8);
        leftButton();
    }

    void TearDown() override
    {
        // Clears the current event before the base teardown; the handle check then catches any
        // drag whose handle was never released.
        appkit::setApplicationState({});
        ComponentsHost::TearDown();
        EXPECT_EQ(utils::liveObjectHandles(), handlesBefore_) << "a pin drag was left over";
    }

    void setTolerance(double pixels) { stream(*fx, params::AppearanceParameters::get().mousePinRadius).value.one_d = pixels; }

    static void currentEvent(appkit::EventType type)
    {
        // The event type set here is what the pin tool sees as the current mouse button: left adds
        // or picks a pin, right removes one.
        appkit::setApplicationState({true, true, appkit::Event{type, 0}});
    }
    static void leftButton() { currentEvent(appkit::EventType::LeftMouseDown); }
    static void rightButton() { currentEvent(appkit::EventType::RightMouseDown); }

    // Sends one event of `type` at the screen point and layer frame to `handler` with the host's
    // record, which it returns as the handler left it. The command's failure is kept in `lastErr`.
    PF_EventExtra send(PF_EventType type, PF_Point screen, A_long frame,
                       const std::function<void(framework::effect::PFEffect&, PF_EventExtra&)>& handler,
                       bool lastTime = false)
    {
        // The layer-to-comp translation makes screen-to-layer mapping a plain subtraction of the
        // shift.
        hostsim::Host::EventSetup setup = hostsim::Host::EventSetup::ofType(type);
        setup.screenPoint = screen;
        setup.layerToComp.tx = shiftX;
        setup.layerToComp.ty = shiftY;
        PF_EventExtra extra = host.makeEventExtra(setup);
        // last_time marks a drag event as the release.
        extra.u.do_click.last_time = lastTime;
        // The handler is installed only for this command and cleared afterwards, so later commands
        // are not routed to it.
        plugin->onEventRecord = handler;
        lastErr = host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(frame));
        plugin->onEventRecord = nullptr;
        return extra;
    }
    PF_EventExtra click(PF_Point screen, A_long frame)
    {
        // A click goes to onClick, which may start a drag.
        return send(PF_Event_DO_CLICK, screen, frame,
                    [this](framework::effect::PFEffect& effect, PF_EventExtra& event) { studmark.onClick(effect, event); });
    }
    PF_EventExtra drag(PF_Point screen, A_long frame)
    {
        // A non-final drag event goes to the pin move.
        return send(PF_Event_DRAG, screen, frame, [this](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            studmark.trackerStudmarkMovePin(effect, event);
        });
    }
    PF_EventExtra release(PF_Point screen, A_long frame)
    {
        // A drag event with last_time set goes to the release.
        return send(
            PF_Event_DRAG, screen, frame,
            [this](framework::effect::PFEffect& effect, PF_EventExtra& event) {
                studmark.trackerStudmarkReleasePin(effect, event);
            },
            true);
    }

    // A left-button gesture through the host's gesture helper at the layer frame `frame`, each event
    // routed to the pin tool as the effect's routing does.
    std::vector<hostsim::Host::GestureStep> gesture(PF_Point click, std::vector<PF_Point> drags, A_long frame)
    {
        // Moves the composition to the frame so that the host's gesture events fall on it.
        comp->item->currentTime = layerTime(frame);
        hostsim::Host::Gesture g;
        g.click.screenPoint = click;
        g.click.layerToComp.tx = shiftX;
        g.click.layerToComp.ty = shiftY;
        g.drags = std::move(drags);
        // Routes by event type: a click to onClick, a final drag to the release, any other drag to
        // the move.
        plugin->onEventRecord = [this](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            if (event.e_type == PF_Event_DO_CLICK) {
                studmark.onClick(effect, event);
            } else if (event.e_type == PF_Event_DRAG && event.u.do_click.last_time) {
                studmark.trackerStudmarkReleasePin(effect, event);
            } else if (event.e_type == PF_Event_DRAG) {
                studmark.trackerStudmarkMovePin(effect, event);
            }
        };
        // The steps are the click and then one per drag point; the last drag point is delivered as
        // the release, so n points give n + 1 steps.
        std::vector<hostsim::Host::GestureStep> steps = host.gesture(*fx, g);
        plugin->onEventRecord = nullptr;
        return steps;
    }

    // One edit of the saved tracker.
    void edit(const std::function<void(MutableTracker&)>& change)
    {
        // Runs the change in a command through the provider, so the tracker's state is saved as it
        // would be after a user edit.
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { provider->mutateTracker(effect, change); });
    }
    template <class F>
    auto read(F&& reader)
    {
        // Held in an optional because the reader's result need not be default-constructible; it is
        // filled inside the command.
        std::optional<std::invoke_result_t<F&, Tracker&>> result;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { result.emplace(provider->useTracker(effect, reader)); });
        return *result;
    }
    // The drag in progress, or none.
    std::shared_ptr<StudmarkContext> storedContext()
    {
        std::shared_ptr<StudmarkContext> context;
        // Null while no drag is stored on the effect.
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { context = studmarkProperties(effect).context(); });
        return context;
    }
    bool dragFlag()
    {
        bool drag = false;
        // The drawing data's drag flag, set while a pin drag is in progress.
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { drag = components::draw::drawGeoData(effect).drag(); });
        return drag;
    }
    // Runs `reader` on the drag's tracker, bound to the in-memory results for the call.
    template <class F>
    auto onDragTracker(F&& reader)
    {
        // The container of the most recently made drag tracker, held weakly; it is bound to a
        // temporary lifetime only for the reader's call.
        const std::shared_ptr<TestContainer> container = provider->lastContainer.lock();
        EXPECT_TRUE(container);
        return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            return reader(container->get(lifetime, nullptr, nullptr, nullptr, nullptr, nullptr));
        });
    }

    // Declared before provider and studmark: members initialise in declaration order, and studmark
    // is constructed from provider.
    std::shared_ptr<binding_test::RecordingStorage> storage = std::make_shared<binding_test::RecordingStorage>();
    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    Studmark studmark{provider};
    hostsim::EffectInstance* fx = nullptr;
    PF_Err lastErr = PF_Err_NONE;

    // Whether the last event's command reported a failure to the user.
    bool failed() const { return lastErr != PF_Err_NONE || !host.lastReturnMessage().empty(); }

private:
    std::size_t handlesBefore_ = 0;
};

bool handled(const PF_EventExtra& event)
{
    // Whether the tool claimed the event.
    return (event.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
}

TEST_F(StudmarkTest, PinIndexByCoordsPicksTheFirstPinCloserThanTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<std::pair<PF_Point, bool>> pins; // screen point, enabled
        double tolerance;
        PF_Point click;
        std::optional<std::uint64_t> expected;
    };
    // Distances from (1080, 500): 6 and 1 px both qualify and index 0 wins; (1083, 504) is exactly
    // 5 px, which fails at tolerance 5 and passes at 5.0001; 20 px misses and 2 px hits index 1.
    const Case cases[] = {
        {"both within: the lower index, not the nearer", {{{1074, 500}, true}, {{1079, 500}, true}}, 8, {1080, 500}, 0},
        {"exactly at the tolerance", {{{1083, 504}, true}}, 5, {1080, 500}, std::nullopt},
        {"just inside", {{{1083, 504}, true}}, 5.0001, {1080, 500}, 0},
        {"beyond the first, within the second", {{{1060, 500}, true}, {{1082, 500}, true}}, 8, {1080, 500}, 1},
        {"a disabled pin counts", {{{1080, 502}, false}}, 8, {1080, 500}, 0},
        {"no pins", {}, 8, {1080, 500}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The tracker persists across cases, so pins are cleared each time and frame 2 is keyed
        // only on the first pass.
        edit([&](MutableTracker& tracker) {
            tracker.removePins();
            if (tracker.keyframes().empty()) {
                tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
            }
            for (std::size_t i = 0; i < c.pins.size(); ++i) {
                ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(c.pins[i].first)));
                tracker.pinEnable(utils::Frame{2}, i, c.pins[i].second);
            }
        });
        std::optional<std::uint64_t> found;
        // The lookup runs inside an event command, so inData and the event carry the screen point
        // and layer transform it converts.
        send(PF_Event_DO_CLICK, c.click, 2, [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            found = provider->useTracker(effect, [&](Tracker& tracker) {
                return Studmark::getPinIndexByCoords(tracker, utils::Frame{2}, effect.inData(), event, c.tolerance);
            });
        });
        ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST_F(StudmarkTest, WithoutGeometryNeitherButtonDoesAnything)
{
    // The geometry provider answers nothing, so no surface exists to pin to with either button.
    provider->geo->answerNone = true;
    for (const bool left : {true, false}) {
        left ? leftButton() : rightButton();
        const PF_EventExtra event = click(onModel, 2);
        EXPECT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
        EXPECT_FALSE(handled(event)) << left;
        EXPECT_FALSE(event.u.do_click.send_drag) << left;
    }
    // No tracker container was made, no edit was written back, and no state was saved.
    EXPECT_TRUE(provider->lastContainer.expired()) << "no drag tracker was made";
    EXPECT_EQ(provider->backsyncs, 0) << "no edit ran";
    EXPECT_FALSE(provider->state);
}

TEST_F(StudmarkTest, AClickOffTheModelAndEveryPinIsNotHandledAndLeavesNoTracker)
{
    const PF_EventExtra event = click(offModel, 2);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_FALSE(handled(event));
    EXPECT_FALSE(event.u.do_click.send_drag);
    EXPECT_FALSE(storedContext());
    EXPECT_FALSE(dragFlag());
    // The click still made a core tracker to test the surface; it must end in the same event.
    EXPECT_EQ(provider->terminatedContainers, 1) << "the core tracker of the click is not left over";
    EXPECT_TRUE(provider->lastContainer.expired());
    EXPECT_FALSE(provider->state) << "nothing was saved";
}

TEST_F(StudmarkTest, ARightClickRemovesThePinUnderTheMouseOrWritesTheStateBackUnchanged)
{
    edit([](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(onModel)));
    });
    const std::string before = provider->state->text;
    rightButton();

    // 30 px away is beyond the 8 px tolerance. The event is handled anyway and the state is
    // written back unchanged; the count of 2 includes the setup edit.
    PF_EventExtra event = click({onModel.h + 30, onModel.v}, 2);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(handled(event)) << "handled also without a pin under the mouse";
    EXPECT_EQ(provider->backsyncs, 2) << "the edit ran";
    EXPECT_EQ(provider->state->text, before);

    // At 3 px the pin is removed, and removal starts no drag.
    event = click({onModel.h + 3, onModel.v}, 2);
    EXPECT_TRUE(handled(event));
    EXPECT_FALSE(event.u.do_click.send_drag);
    EXPECT_EQ(read([](Tracker& tracker) { return tracker.pinsCount(); }), 0u);
}

TEST_F(StudmarkTest, AddingOnAFrameThatIsNoKeyframeKeysItWithItsPoseAndFixesThePinOnEveryKeyframe)
{
    // A pose moved to (0.3, 0, -6), keyed only at frame 2, with a pin at screen (1100, 520), about
    // 28 px from the click, so the click adds a pin rather than picking one.
    const math::Mat4F other = math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, 0, -6, 1);
    edit([&](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, other);
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf({1100, 520})));
    });
    // The pose frame 7 shows before it becomes a keyframe, for comparison once the click keys it.
    const math::Mat4F poseAt7 = read([](Tracker& tracker) { return tracker.modelMat(utils::Frame{7}); });

    const PF_EventExtra event = click(onModel, 7);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(handled(event));
    EXPECT_TRUE(event.u.do_click.send_drag);
    EXPECT_TRUE(dragFlag());
    const std::shared_ptr<StudmarkContext> context = storedContext();
    ASSERT_TRUE(context);
    // The new pin is the last one, index 1. No focal length estimation is active, so the recorded
    // click focal length is 0.
    EXPECT_EQ(context->pinIndex, 1u) << "pinsCount - 1";
    EXPECT_EQ(context->clickFocalLength, 0.0f) << "no estimation";

    onDragTracker([&](MutableTracker& tracker) {
        EXPECT_EQ(tracker.keyframes(), (std::vector<utils::Frame>{utils::Frame{2}, utils::Frame{7}}));
        EXPECT_EQ(tracker.modelMat(utils::Frame{7}), poseAt7) << "the pose the frame had";
        EXPECT_EQ(tracker.modelMat(utils::Frame{2}), other) << "the other keyframe keeps its pose";
        const std::vector<corvane::wn::ProjectedPin> at7 = tracker.pins(utils::Frame{7});
        EXPECT_EQ(at7.size(), 2u);
        EXPECT_EQ(at7.at(1).imgPos, imagePointOf(onModel));
        // Fixed on every keyframe: on frame 2 the new pin sits where its surface point projects.
        const std::vector<corvane::wn::ProjectedPin> at2 = tracker.pins(utils::Frame{2});
        EXPECT_EQ(at2.size(), 2u);
        EXPECT_NEAR(math::Vec2F::dist(at2.at(1).imgPos, at2.at(1).surfacePoint), 0.0f, 1e-3f);
        return 0;
    });
    // Nothing is saved before the release.
    EXPECT_EQ(read([](Tracker& tracker) { return tracker.pinsCount(); }), 1u);
    release(onModel, 7);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
}

TEST_F(StudmarkTest, PickingEnablesThePinAndStartsItsDrag)
{
    edit([](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(onModel)));
        tracker.pinEnable(utils::Frame{2}, 0, false);
    });
    // About 2.8 px from the disabled pin, so it is picked, not added.
    const PF_EventExtra event = click({onModel.h + 2, onModel.v - 2}, 2);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(handled(event));
    EXPECT_TRUE(event.u.do_click.send_drag);
    const std::shared_ptr<StudmarkContext> context = storedContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->pinIndex, 0u);
    // The pick enabled the pin in the drag's tracker.
    EXPECT_TRUE(onDragTracker([](MutableTracker& tracker) { return tracker.pins(utils::Frame{2}).at(0).enabled; }));
    EXPECT_EQ(onDragTracker([](MutableTracker& tracker) { return tracker.pinsCount(); }), 1u) << "no pin added";
    release(onModel, 2);
}

TEST_F(StudmarkTest, PickingOnAFrameThatIsNoKeyframeInTheZoomModeKeysItWithItsPoseAndFocalLength)
{
    // In zoom mode frames without a zoom key read the default of 1100 px, while frame 2 is keyed
    // at 900 px.
    storage->mode = corvane::wn::FocalLengthEstimationMode::ZOOM;
    storage->defaultZoom = 1100.0f;
    edit([](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
        tracker.setZoomFocalLength(utils::Frame{2}, corvane::wn::PixelFocalLength{900.0f});
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(onModel)));
    });
    const math::Mat4F poseAt7 = read([](Tracker& tracker) { return tracker.modelMat(utils::Frame{7}); });

    const PF_EventExtra event = click({onModel.h + 2, onModel.v}, 7);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(handled(event));
    EXPECT_TRUE(event.u.do_click.send_drag);
    ASSERT_TRUE(storedContext());
    EXPECT_EQ(storedContext()->pinIndex, 0u) << "picked, not added";
    onDragTracker([&](MutableTracker& tracker) {
        EXPECT_EQ(tracker.keyframes(), (std::vector<utils::Frame>{utils::Frame{2}, utils::Frame{7}}));
        EXPECT_EQ(tracker.modelMat(utils::Frame{7}), poseAt7);
        EXPECT_EQ(tracker.pinsCount(), 1u);
        return 0;
    });
    // Keying frame 7 stored the focal length it had, the default 1100, next to frame 2's 900.
    EXPECT_EQ(storage->zooms, (std::map<int, float>{{2, 900.0f}, {7, 1100.0f}})) << "the focal length frame 7 had";
    release(onModel, 7);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
}

TEST_F(StudmarkTest, StepsUnderAPixelFromThePreviousOneNeverMoveThePin)
{
    // Four drag points at the click point itself: three zero-length moves and then the release.
    const std::vector<hostsim::Host::GestureStep> steps = gesture(onModel, {onModel, onModel, onModel, onModel}, 2);
    ASSERT_EQ(steps.size(), 5u);
    // Only steps 1 to 3, the moves, are checked; each is under a pixel and is not handled.
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].err, PF_Err_NONE);
        EXPECT_FALSE(handled(steps[i].answer)) << "step " << i;
    }
    // The release is handled even though nothing moved.
    EXPECT_TRUE(handled(steps.back().answer));
    const math::Vec2F pin = read([](Tracker& tracker) { return tracker.pins(utils::Frame{2}).at(0).imgPos; });
    EXPECT_LT(math::Vec2F::dist(pin, imagePointOf(onModel)), 1e-2f);
    // No move was applied, so the pose was never solved and stays exactly the cube pose.
    EXPECT_EQ(read([](Tracker& tracker) { return tracker.modelMat(utils::Frame{2}); }), CUBE_IN_FRONT) << "never solved";
}

TEST_F(StudmarkTest, AStepMovesThePinAndSolvesThePoseUnderTheMouse)
{
    // The surface point a click at onModel grabs, on the cube as it stands.
    const std::optional<corvane::wn::SurfacePoint> grabbed =
        read([](Tracker& tracker) { return tracker.getSurfacePoint(utils::Frame{2}, imagePointOf(onModel)); });
    ASSERT_TRUE(grabbed);
    const PF_Point onePixel{onModel.h + 1, onModel.v};
    const PF_Point far{onModel.h + 25, onModel.v};
    // The release's own point is not applied.
    const std::vector<hostsim::Host::GestureStep> steps =
        gesture(onModel, {onePixel, far, {far.h + 300, far.v + 300}}, 2);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_TRUE(steps[0].answer.u.do_click.send_drag);
    EXPECT_TRUE(handled(steps[1].answer)) << "a step of exactly one pixel moves the pin";
    EXPECT_TRUE(handled(steps[2].answer));
    EXPECT_TRUE(handled(steps[3].answer));
    for (const auto& step : steps) {
        EXPECT_EQ(step.err, PF_Err_NONE) << host.lastReturnMessage();
    }

    read([&](Tracker& tracker) {
        const std::optional<math::Vec3F> point = tracker.getPointFromSurface(utils::Frame{2}, *grabbed);
        EXPECT_TRUE(point);
        if (point) {
            // After the solve, the grabbed surface point projects to within 0.5 px of the last
            // applied point, far.
            EXPECT_LT(math::Vec2F::dist(project(*point), imagePointOf(far)), 0.5f);
        }
        return 0;
    });
    // The solved pose must reach the results storage as a model matrix write for frame 2.
    EXPECT_TRUE(std::any_of(storage->calls.begin(), storage->calls.end(),
                            [](const std::string& call) { return call.rfind("setModelMatAt(2,", 0) == 0; }))
        << "the solved pose went into the results";
    inCommand(*fx, [](framework::effect::PFEffect& effect) {
        // Set by the move, so the step does not make the UI update.
        EXPECT_TRUE(framework::ecwPluginData(effect.inData())->doNotUpdateUI);
    });
}

TEST_F(StudmarkTest, ReleaseSpringsBackCommitsTheStateAndEndsTheDrag)
{
    const PF_Point to{onModel.h + 25, onModel.v + 10};
    // One move to `to` and a release at the same point: three steps in all.
    const std::vector<hostsim::Host::GestureStep> steps = gesture(onModel, {to, to}, 2);
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_EQ(steps.back().err, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(handled(steps.back().answer));
    // The release asks the host to refresh the UI and clears both the drag flag and the stored
    // context.
    EXPECT_TRUE(host.lastOutData().out_flags & ae::value(ae::OutFlags::RefreshUI));
    EXPECT_FALSE(dragFlag());
    EXPECT_FALSE(storedContext());
    // Ending the drag ends its container; with the context gone, nothing else keeps it alive.
    EXPECT_EQ(provider->terminatedContainers, 1);
    EXPECT_TRUE(provider->lastContainer.expired()) << "the context was the container's last owner";

    // The saved state holds the drag: the pin sprung back onto its surface point's projection.
    ASSERT_TRUE(provider->state);
    read([&](Tracker& tracker) {
        const std::vector<corvane::wn::ProjectedPin> pins = tracker.pins(utils::Frame{2});
        EXPECT_EQ(tracker.keyframes(), std::vector<utils::Frame>{utils::Frame{2}});
        EXPECT_EQ(pins.size(), 1u);
        for (const auto& pin : pins) {
            // Each pin sits on its surface point's projection and where the drag left it.
            EXPECT_LT(math::Vec2F::dist(pin.imgPos, pin.surfacePoint), 1e-3f);
            EXPECT_LT(math::Vec2F::dist(pin.imgPos, imagePointOf(to)), 0.5f);
        }
        return 0;
    });
}

TEST_F(StudmarkTest, AReleaseWithoutAStepStillSpringsBackAndFixes)
{
    // A pin off its surface point's projection.
    edit([](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(onModel)));
        // Moving the pin 4 px off its spot leaves it away from its surface point's projection.
        tracker.movePin(utils::Frame{2}, 0, imagePointOf({onModel.h + 4, onModel.v}));
    });
    // The click at the moved pin picks it, and the single drag point is the release, so no move is
    // applied.
    const std::vector<hostsim::Host::GestureStep> steps = gesture({onModel.h + 4, onModel.v}, {{onModel.h + 90, onModel.v}}, 2);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(steps.back().err, PF_Err_NONE) << host.lastReturnMessage();
    const corvane::wn::ProjectedPin pin = read([](Tracker& tracker) { return tracker.pins(utils::Frame{2}).at(0); });
    EXPECT_LT(math::Vec2F::dist(pin.imgPos, pin.surfacePoint), 1e-3f);
    // Springing back puts the pin onto its surface point's projection, which on the unmoved cube
    // is onModel.
    EXPECT_LT(math::Vec2F::dist(pin.imgPos, imagePointOf(onModel)), 1e-2f) << "back on the unmoved model";
}

TEST_F(StudmarkTest, ACoreFailureInAStepKeepsTheDragAndIsReported)
{
    click(onModel, 2);
    const std::shared_ptr<StudmarkContext> context = storedContext();
    ASSERT_TRUE(context);
    // Editing the shared context makes the next step ask the core to move a pin that does not
    // exist.
    context->pinIndex = 7; // no such pin: the core refuses to move it

    // The failed step is reported, but the drag and its flag are kept so a later release can still
    // end it.
    drag({onModel.h + 25, onModel.v}, 2);
    EXPECT_TRUE(failed());
    EXPECT_EQ(storedContext(), context);
    EXPECT_TRUE(dragFlag());
    // The step's inputs were unbound: the tracker's results storage refuses again.
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // Bound here only to count pins; the failed step added none.
        MutableTracker& tracker = context->trackerContainer->get(lifetime, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(tracker.pinsCount(), 1u);
    });
    EXPECT_TRUE(provider->lastContainer.lock()->binds >= 3) << "bound by the click, the step and here";

    // Restores a valid index so that the release succeeds and ends the drag and its handle before
    // TearDown.
    context->pinIndex = 0;
    release(onModel, 2);
    EXPECT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
}

// A click that fails before its drag is stored ends the tracker it made.
TEST_F(StudmarkTest, AClickFailingBeforeTheDragIsStoredLeavesNoTracker)
{
    edit([](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{2}, CUBE_IN_FRONT);
        ASSERT_TRUE(tracker.addPin(utils::Frame{2}, imagePointOf(onModel)));
    });
    // Binding the drag's tracker to the effect's layer fails in the host.
    host.log().failOn("AEGP_GetLayerID", A_Err_GENERIC);
    // The failure comes after the click made its tracker; the tracker must be ended, and no
    // context is stored.
    click(onModel, 2);
    EXPECT_TRUE(failed());
    EXPECT_EQ(provider->terminatedContainers, 1);
    EXPECT_TRUE(provider->lastContainer.expired());
    EXPECT_FALSE(storedContext());
}

TEST_F(StudmarkTest, StepsAndReleasesWithoutADragAreRefused)
{
    // With no drag stored, both a move and a release are refused and reported.
    drag(onModel, 2);
    EXPECT_TRUE(failed());
    release(onModel, 2);
    EXPECT_TRUE(failed());
}

// A drag whose last event never came: the next click ends it, so its core tracker is not kept forever.
TEST_F(StudmarkTest, ANewDragEndsAnOlderOneStillStored)
{
    const std::size_t before = utils::liveObjectHandles();
    click(onModel, 2);
    const std::weak_ptr<TestContainer> first = provider->lastContainer;
    ASSERT_FALSE(first.expired());
    // The second click finds the first drag still stored and ends it first.
    click(onModel, 2);
    EXPECT_TRUE(first.expired()) << "released";
    EXPECT_EQ(provider->terminatedContainers, 1);
    // Only the second drag's handle remains alive beyond the count taken before.
    EXPECT_EQ(utils::liveObjectHandles(), before + 1);
    // Ends the second drag so that TearDown's handle check holds.
    release(onModel, 2);
}

// Copied instance data carries the handle's number; once one copy has ended the drag, the other
// reads no drag instead of following the released one.
TEST_F(StudmarkTest, AHandleNoLongerLiveReadsAsNoDragWithAWarning)
{
    // Captures log output to count the warnings emitted.
    componentstest::LogCapture log;
    click(onModel, 2);
    // The copy takes the instance data, and with it the number of the drag's handle.
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    release(onModel, 2);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();

    // Starts non-null, so the check below proves the read itself returned no drag.
    std::shared_ptr<StudmarkContext> seen = std::make_shared<StudmarkContext>();
    inCommand(copy, [&](framework::effect::PFEffect& effect) { seen = studmarkProperties(effect).context(); });
    EXPECT_FALSE(seen);
    // Exactly one warning, in either spelling of its level.
    EXPECT_EQ(log.linesAt("WARNING").size() + log.linesAt("Warning").size(), 1u);
}

// A duplicate made during a drag comes back with the number of its source's drag. The drag stays the
// source's: the duplicate reads none, and its own drag ends its own container only.
TEST_F(StudmarkTest, ADuplicatesDragLeavesItsSourcesDragAlone)
{
    click(onModel, 2);
    const std::shared_ptr<StudmarkContext> sourceDrag = storedContext();
    ASSERT_TRUE(sourceDrag);
    hostsim::EffectInstance& copy = host.duplicateEffect(*fx);
    // The number of containers ended so far, so the checks below count only this test's endings.
    const int ended = provider->terminatedContainers;
    {
        // The fixture's events go to the copy in this block.
        const components_test::EffectSwitch toCopy(fx, copy);
        EXPECT_FALSE(storedContext()) << "the drag is the source's";

        click(onModel, 2);
        ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
        const std::shared_ptr<StudmarkContext> copyDrag = storedContext();
        ASSERT_TRUE(copyDrag);
        EXPECT_NE(copyDrag, sourceDrag);
        release(onModel, 2);
        // Releasing the copy's drag ends one container, the copy's, and leaves the source's drag
        // alone.
        EXPECT_EQ(provider->terminatedContainers, ended + 1) << "the copy's own container only";
    }

    EXPECT_EQ(storedContext(), sourceDrag) << "the source keeps its drag";
    // The source's drag is still live; its release ends the second container.
    release(onModel, 2);
    ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(provider->terminatedContainers, ended + 2);
}

// A drag whose release never came holds a core tracker. Deleting the instance ends it, and no other
// instance's: a duplicate's own drag stays.
TEST_F(StudmarkTest, DeletingAnInstanceEndsItsDragAndNoOther)
{
    // Taken before both drags; each live drag adds one handle.
    const std::size_t handles = utils::liveObjectHandles();
    click(onModel, 2);
    ASSERT_TRUE(storedContext());
    hostsim::EffectInstance& source = *fx;
    hostsim::EffectInstance& copy = host.duplicateEffect(source);
    {
        const components_test::EffectSwitch toCopy(fx, copy);
        click(onModel, 2);
        ASSERT_EQ(lastErr, PF_Err_NONE) << host.lastReturnMessage();
    }
    EXPECT_EQ(utils::liveObjectHandles(), handles + 2);
    const int ended = provider->terminatedContainers;

    // Removing the source ends its drag's container and handle and leaves the copy's.
    host.removeEffect(source);
    EXPECT_EQ(provider->terminatedContainers, ended + 1);
    EXPECT_EQ(utils::liveObjectHandles(), handles + 1);
    // Points the fixture at the copy, because the source instance is gone.
    fx = &copy;
    EXPECT_TRUE(storedContext()) << "the copy keeps its own drag";
    host.removeEffect(copy);
    EXPECT_EQ(provider->terminatedContainers, ended + 2);
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// The host may delete an instance whose data it has just flattened (and not set up again): its drag
// is ended all the same, its core tracker and its handle with it.
TEST_F(StudmarkTest, DeletingAnInstanceWhileItsDataIsFlatEndsItsDrag)
{
    const std::size_t handles = utils::liveObjectHandles();
    click(onModel, 2);
    ASSERT_TRUE(storedContext());
    const int ended = provider->terminatedContainers;
    // Flattening leaves the data flat, and the instance is removed without being set up again.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, fx), PF_Err_NONE);

    host.removeEffect(*fx);
    EXPECT_EQ(provider->terminatedContainers, ended + 1);
    EXPECT_EQ(utils::liveObjectHandles(), handles);
}

// The release keeps the hidden 2-D track streams of the export in step with the drag: a lens whose
// fixed focal length is estimated has the whole clip rewritten, any other only the current frame.
// The clip is tracked at frames 0 to 4; the tracker holds a fixed focal length of 1200 px.
struct LensCase {
    // Shown as the test's name.
    const char* name;
    components::camera::CameraManager::EstimationMode mode;
    // Whether the focal length estimation checkbox is on.
    bool estimate;
    // Whether the release should rewrite every tracked frame rather than only the current one.
    bool wholeClip;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo(const LensCase& lens, std::ostream* out)
{
    *out << lens.name;
}

class StudmarkReleaseExports : public StudmarkTest, public ::testing::WithParamInterface<LensCase> {
protected:
    static constexpr float fixedFocalLength = 1200.0f;
    // A key value no projection here produces, so keys the release leaves alone can be told apart.
    static constexpr double stale = 333.0;
    // A key beyond the tracked frames, left by an older track.
    static constexpr A_long untracked = 9;

    void SetUp() override
    {
        StudmarkTest::SetUp();
        for (A_long frame = 0; frame <= 4; ++frame) {
            const auto f = static_cast<float>(frame);
            // Frame 2 holds the cube pose; the others drift, for example frame 0 at (-0.2, 0,
            // -5.5) and frame 4 at (0.2, 0.2, -5.5).
            storage->models[frame] = frame == 2 ? CUBE_IN_FRONT
                                                : math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                                                   0.1f * f - 0.2f, 0.05f * f, -5.5f, 1);
        }
        storage->mode = corvane::wn::FocalLengthEstimationMode::STATIC;
        storage->staticValue = fixedFocalLength;
        setSource(*fx, camera_test::CameraSource::custom());
        setCommittedLens(*fx, GetParam().mode);
        stream(*fx, camera_test::cameraIds().estimateFocalLength).value.one_d = GetParam().estimate ? 1 : 0;
        for (const params::ParamId& id : hiddenTrackIds()) {
            // Stale keys on every tracked frame and on frame 9, which the tracker does not hold.
            for (const A_long frame : {0, 1, 2, 3, 4, untracked}) {
                key(*fx, id, frame, stale);
            }
        }
    }

    static std::vector<params::ParamId> hiddenTrackIds()
    {
        const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
        return {hidden.positionX, hidden.positionY};
    }

    // The hidden track keys of a frame: the model's origin in the image, y measured from the top.
    static std::pair<double, double> trackKeysFor(const math::Mat4F& model)
    {
        // Projects the model's translation column with the fixed 1200 px lens. Frame 0 at (-0.2,
        // 0, -5.5) gives x = 960 - 1200 * 0.2 / 5.5 ≈ 916.36 and image y 540, and y is then taken
        // from the top, giving 1080 - 540 = 540.
        const math::Vec2F image = project({model.a[12], model.a[13], model.a[14]}, fixedFocalLength);
        return {image.x(), layerHeight - image.y()};
    }
};

TEST_P(StudmarkReleaseExports, RewritesTheHiddenTrackKeysOfTheCurrentFrameOrOfTheWholeClip)
{
    // The click, a 25 px move that solves frame 2, and a release back at onModel whose point is
    // not applied.
    const std::vector<hostsim::Host::GestureStep> steps = gesture(onModel, {{onModel.h + 25, onModel.v}, onModel}, 2);
    ASSERT_EQ(steps.size(), 3u);
    for (const auto& step : steps) {
        ASSERT_EQ(step.err, PF_Err_NONE) << host.lastReturnMessage();
    }
    ASSERT_NE(storage->models.at(2), CUBE_IN_FRONT) << "the drag solved the frame";

    const std::vector<params::ParamId> ids = hiddenTrackIds();
    for (std::size_t axis = 0; axis < ids.size(); ++axis) {
        SCOPED_TRACE(ids[axis].toString());
        const std::map<A_long, double> after = keys(*fx, ids[axis]);
        std::map<A_long, double> expected;
        // When the whole clip is rewritten, every tracked frame is expected with its current
        // model's projection; otherwise only frame 2 is, and the rest keep the stale value.
        for (const auto& [frame, model] : storage->models) {
            if (GetParam().wholeClip || frame == 2) {
                const std::pair<double, double> value = trackKeysFor(model);
                expected[frame] = axis == 0 ? value.first : value.second;
            } else {
                expected[frame] = stale;
            }
        }
        // A whole-clip rewrite also drops frame 9's key, which no tracked frame replaces;
        // otherwise that key stays.
        if (!GetParam().wholeClip) {
            expected[untracked] = stale;
        }
        // Sizes are compared first, so extra keys fail as well as wrong or missing ones.
        ASSERT_EQ(after.size(), expected.size());
        for (const auto& [frame, value] : expected) {
            ASSERT_TRUE(after.count(frame)) << frame;
            EXPECT_NEAR(after.at(frame), value, 1e-2) << frame;
        }
    }
}

// Only a fixed lens with estimation on rewrites the whole clip; a fixed lens without estimation,
// and a zoom lens, rewrite only frame 2.
INSTANTIATE_TEST_SUITE_P(
    Lenses, StudmarkReleaseExports,
    ::testing::Values(LensCase{"FixedEstimated", components::camera::CameraManager::EstimationMode::FIXED, true, true},
                      LensCase{"FixedNotEstimated", components::camera::CameraManager::EstimationMode::FIXED, false,
                               false},
                      LensCase{"ZoomEstimated", components::camera::CameraManager::EstimationMode::ZOOM, true, false}),
    [](const ::testing::TestParamInfo<LensCase>& info) { return std::string(info.param.name); });

// The order of the release on a recording tracker, with a fixed lens whose focal length is estimated.
class StudmarkReleaseTest : public ComponentsHost {
protected:
    // Uses a RecordingProvider, whose tracker logs each call it receives.
    StudmarkReleaseTest()
    {
        plugin->provider = provider;
        plugin->layout = [](framework::EcwContainer& root) {
            framework::topic(root, params::AppearanceParameters::get().appearance,
                             [](framework::EcwTopic& topic) { components::AppearanceManager::get().layout(topic); });
        };
    }

    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
    Studmark studmark{provider};
};

TEST_F(StudmarkReleaseTest, AFixedEstimatedLensPosesTheOtherKeyframesForTheNewFocalLength)
{
    hostsim::EffectInstance& fx = applyEffect();
    setSource(fx, camera_test::CameraSource::custom());
    setCommittedLens(fx, camera_test::CameraManager::EstimationMode::FIXED);
    stream(fx, camera_test::cameraIds().estimateFocalLength).value.one_d = 1;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // A drag is planted by hand: pin 0, the provider's container, and a click focal length of
        // 950 px, with the drag flag set as onClick would set it.
        const auto container = provider->getSelfContainedTracker(effect);
        studmarkProperties(effect).setContext(
            std::make_shared<StudmarkContext>(StudmarkContext{0, container, 950.0f}));
        components::draw::drawGeoData(effect).setDrag(true);
    });
    // Clears both call logs so that only the release's calls are compared.
    provider->calls.clear();
    provider->tracker.calls.clear();

    // A bare final drag event, sent at frame 4.
    PF_EventExtra extra = host.makeEventExtra(hostsim::Host::EventSetup::ofType(PF_Event_DRAG));
    extra.u.do_click.last_time = true;
    plugin->onEventRecord = [&](framework::effect::PFEffect& effect, PF_EventExtra& event) {
        studmark.trackerStudmarkReleasePin(effect, event);
    };
    ASSERT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra, layerTime(4)), PF_Err_NONE)
        << host.lastReturnMessage();
    plugin->onEventRecord = nullptr;

    // What the export synchronisation reads of the tracker afterwards is its own business.
    const std::vector<std::string> committing(provider->tracker.calls.begin(),
                                              provider->tracker.calls.begin() +
                                                  std::min<std::size_t>(4, provider->tracker.calls.size()));
    EXPECT_EQ(committing, (std::vector<std::string>{"springPinsBack(4)", "fixatePins(4)", "focalLength(4)",
                                                    "recalculateModelForNewFocalLength(950.0, 1000.0, 0, 4)"}));
    // On the provider: read the geometry input, fetch the tracker, force the edited tracker into
    // the state, unbind it, and end the container.
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"getGeoInput", "get", "setTrackerForced", "unbound", "terminate"}));
}

} // namespace
