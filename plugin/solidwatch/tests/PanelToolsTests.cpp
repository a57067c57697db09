// The centring and pin groups of the panel toolbar on the effect's real layout and the real core: a
// cube primitive seen by the effect's own camera (35 mm on a 36 mm film, 640 x 360 pixels).
#include "StateFixture.h"

#include <RecordingTracker.h>

#include "solidwatch/components/tools/PanelTools.h"

#include "components/camera/CameraManager.h"
#include "components/camera/CameraSource.h"
#include "framework/Popup.h"
#include "corvane/wn/PoseMath.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace solidwatchtest {
namespace {

using corvane::wn::MutableTracker;
using corvane::wn::Tracker;
using solidwatch::components::CenterGeo;
using solidwatch::components::PinManager;
using ToolbarIds = params::SolidWatchParams::Toolbar;

// A small turn and shift, applied to a pose in view.
const math::Mat4F nudge = math::fromRotationAndTranslation({0.05f, -0.04f, 0.02f}, {3.0f, -2.0f, 4.0f});

// Matrices as the result keys give them back: -0.0 and rounding in the last digits aside.
bool near(const math::Mat4F& a, const math::Mat4F& b)
{
    // Compares all 16 entries with a tolerance of 1e-3 scaled by the larger of 1 and the expected
    // entry. For b = 500 a gap of 0.5 passes; for b = 0.2 only 0.001 does.
    for (std::size_t i = 0; i < 16; ++i) {
        if (std::abs(a.a[i] - b.a[i]) > 1e-3f * std::max(1.0f, std::abs(b.a[i]))) {
            return false;
        }
    }
    return true;
}

// Image point of a world point through a tracker's camera: the view, then the projection, whose
// clip coordinates divided by w are pixels with y up.
math::Vec2F imagePoint(const math::Mat4F& projection, const math::Mat4F& view, const math::Vec4F& world, float& depth)
{
    const math::Vec4F eye = view.times(world);
    // Depth is the negated eye-space z, so a point the tests treat as in front of the camera has
    // positive depth.
    depth = -eye.z();
    const math::Vec4F clip = projection.times(eye);
    // Perspective divide: clip x and y over w give the pixel position.
    return {clip.x() / clip.w(), clip.y() / clip.w()};
}

// The buttons of one group built by `layout`.
std::vector<const framework::TextButton*> buttonsOf(framework::Toolbar& toolbar,
                                                    const std::function<void(framework::Group&)>& layout)
{
    // framework::group appends one group built by `layout`, so the last child of the toolbar is
    // that group. The reference cast throws if it is not a Group. Children that are not
    // TextButtons come out null, which the callers assert against.
    framework::group(toolbar, layout);
    std::vector<const framework::TextButton*> buttons;
    for (const auto& child : dynamic_cast<framework::Group&>(*toolbar.children.back()).children) {
        buttons.push_back(dynamic_cast<const framework::TextButton*>(child.get()));
    }
    return buttons;
}

TEST(PanelToolsLayout, ButtonsCarryTheirIdsTextsAndEnabledFlags)
{
    struct Expected {
        params::ParamId id;
        std::string label, tooltip;
        bool enabled;
    };
    components_test::RecordingTracker withGeo;
    components_test::RecordingTracker withoutGeo;
    // The recording tracker is told there is no geometry, which should leave Center geo disabled.
    withoutGeo.geoPresent = false;
    const std::string toggleTip = "Pin or unpin all pins";
    const std::string clearTip = "Remove all pins";
    const std::string centreTip = "Place the object in 3D space so it will be visible in the frame";
    struct Case {
        std::function<void(framework::Group&)> layout;
        std::vector<Expected> expected;
    };
    // The pin group's flags follow the count passed to layout: 3 enables both buttons, 0 disables
    // both. Centring follows the tracker's geometry flag.
    const Case cases[] = {
        {CenterGeo::layout(withGeo), {{ToolbarIds::get().centerGeo, "Center geo", centreTip, true}}},
        {CenterGeo::layout(withoutGeo), {{ToolbarIds::get().centerGeo, "Center geo", centreTip, false}}},
        {PinManager::layout(3),
         {{ToolbarIds::get().togglePins, "Toggle pins", toggleTip, true},
          {ToolbarIds::get().clearPins, "Clear pins", clearTip, true}}},
        {PinManager::layout(0),
         {{ToolbarIds::get().togglePins, "Toggle pins", toggleTip, false},
          {ToolbarIds::get().clearPins, "Clear pins", clearTip, false}}},
    };
    for (const Case& c : cases) {
        // A fresh toolbar per case, so buttonsOf reads only that case's group.
        framework::Toolbar toolbar;
        const auto buttons = buttonsOf(toolbar, c.layout);
        ASSERT_EQ(buttons.size(), c.expected.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            ASSERT_TRUE(buttons[i]);
            EXPECT_EQ(buttons[i]->paramId, c.expected[i].id);
            EXPECT_EQ(buttons[i]->text, c.expected[i].label);
            EXPECT_EQ(buttons[i]->tooltip, c.expected[i].tooltip);
            EXPECT_EQ(buttons[i]->enabled, c.expected[i].enabled) << c.expected[i].label;
            // A handler is attached even to disabled buttons, as the toolbar tests expect a click
            // to run whatever the flag.
            EXPECT_TRUE(buttons[i]->onClick) << c.expected[i].label;
        }
    }
}

class PanelTools : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        // Every test here uses the cube primitive; popup values are 1-based, hence the +1.
        stream(*fx, params::SolidWatchParams::GeoManager::Primitive::get().root).value.one_d =
            static_cast<int>(GeoManager::PrimitiveOption::CUBE) + 1;
    }

    // Clicks the button of `id` in the group `layout` builds, at the layer frame `frame`.
    void press(const std::function<void(framework::Group&)>& layout, const params::ParamId& id, A_long frame)
    {
        // Builds the group, runs the matching button's handler inside a command at `frame`, and
        // fails the test if no button carries `id`.
        framework::Toolbar toolbar;
        for (const framework::TextButton* button : buttonsOf(toolbar, layout)) {
            if (button->paramId == id) {
                inCommand(*fx, [&](framework::effect::PFEffect& effect) { button->onClick(effect); }, frame);
                return;
            }
        }
        FAIL() << "no button " << id.id();
    }
    void centre(A_long frame) { press(CenterGeo::layout(geoTracker_), ToolbarIds::get().centerGeo, frame); }
    void toggle(A_long frame) { press(PinManager::layout(1), ToolbarIds::get().togglePins, frame); }
    void clear(A_long frame) { press(PinManager::layout(1), ToolbarIds::get().clearPins, frame); }

    // Changes made through the MutableTracker inside the command are what the later reads see.
    void edit(const std::function<void(MutableTracker&)>& change)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { provider().mutateTracker(effect, change); });
    }
    // The result is held in an optional because the reader's return type need not be
    // default-constructible. Readers must return a value, which is why the checking lambdas end
    // with return 0.
    template <class F>
    auto read(F&& reader)
    {
        std::optional<std::invoke_result_t<F&, Tracker&>> result;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { result.emplace(provider().useTracker(effect, reader)); });
        return *result;
    }
    // The pose "Center geo" gives the layer frame `frame` (which becomes a keyframe).
    math::Mat4F centredPose(A_long frame)
    {
        centre(frame);
        return read([&](Tracker& tracker) { return tracker.modelMat(utils::Frame{frame}); });
    }
    // A keyframe at `frame` with `pose` and pins at the image points.
    void keyWithPins(int frame, const math::Mat4F& pose, const std::vector<math::Vec2F>& points)
    {
        edit([&](MutableTracker& tracker) {
            const std::vector<utils::Frame> keyframes = tracker.keyframes();
            if (std::find(keyframes.begin(), keyframes.end(), utils::Frame{frame}) == keyframes.end()) {
                tracker.setKeyframe(utils::Frame{frame}, pose);
            }
            for (const math::Vec2F& point : points) {
                ASSERT_TRUE(tracker.addPin(utils::Frame{frame}, point)) << point.toString();
            }
        });
    }

private:
    components_test::RecordingTracker geoTracker_;
};

TEST_F(PanelTools, CentringAFrameThatIsNoKeyframeKeysItWithEveryCornerOfTheCubeInView)
{
    // Centring frame 3, which has no keyframe, must make it the only keyframe. Every geometry
    // vertex, carried through model, view and projection, must lie in front of the camera and
    // within the 640 x 360 frame, allowing 1e-3 pixels at the edges.
    centre(3);
    read([](Tracker& tracker) {
        const utils::Frame frame{3};
        EXPECT_EQ(tracker.keyframes(), std::vector<utils::Frame>{frame});
        const math::Mat4F model = tracker.modelMat(frame);
        const math::Mat4F view = tracker.viewMat(frame);
        const math::Mat4F projection = tracker.projectionMat(frame);
        // The vertex list is only valid for the lifetime passed in, so all the checks run inside
        // this callback.
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            const std::optional<corvane::wn::Vec3List> vertices = tracker.geoVertices(lifetime);
            ASSERT_TRUE(vertices);
            // A cube needs at least its 8 corners.
            ASSERT_GE(vertices->size(), 8);
            for (std::int32_t i = 0; i < vertices->size(); ++i) {
                const wn_vec3& v = vertices->data()[i];
                float depth = 0;
                const math::Vec2F p =
                    imagePoint(projection, view, model.times(math::Vec4F(math::Vec3F(v.x, v.y, v.z), 1.0f)), depth);
                EXPECT_GT(depth, 0.0f) << "in front of the camera";
                // The box is fitted to the frame: its extreme corners lie on the frame's edge.
                constexpr float edge = 1e-3f;
                EXPECT_TRUE(p.x() >= -edge && p.x() <= 640 + edge && p.y() >= -edge && p.y() <= 360 + edge)
                    << p.toString();
            }
        });
        return 0;
    });
}

TEST_F(PanelTools, CentringAFrameThatIsNoKeyframeInTheZoomModeKeepsItsFocalLengthAsItsZoom)
{
    using components::camera::CameraManager;
    using solidwatch::actions::camera::CameraSource;
    const auto& cameraIds = params::SolidWatchParams::CameraManager::get();
    // Switches to a custom camera source and the zoom estimation mode, with a zoom key of 50 at
    // frame 1. Centring frame 3 must then key the zoom at 3 with that same 50.
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        effect.paramArray()
            .get(cameraIds.sourceBackend)
            .toArbitrary<std::shared_ptr<CameraSource>>()
            ->setPrimitiveDisposableValue(CameraSource::custom());
    });
    // The popup's raw index is looked up from the option id rather than assumed from the enum
    // value.
    stream(*fx, cameraIds.committedEstimationMode).value.one_d = framework::requireRawIndexOf(
        CameraManager::get().estimationModeLayout,
        framework::PopupOptionID{static_cast<std::int32_t>(CameraManager::EstimationMode::ZOOM)});
    const params::ParamId zoom = params::SolidWatchParams::CameraManager::FocalLength::get().zoom;
    key(*fx, zoom, 1, 50.0);

    centre(3);
    const std::map<A_long, double> zoomKeys = keys(*fx, zoom);
    ASSERT_EQ(zoomKeys.count(3), 1u);
    EXPECT_NEAR(zoomKeys.at(3), 50.0, 1e-3);
    EXPECT_EQ(read([](Tracker& tracker) { return tracker.keyframes(); }), std::vector<utils::Frame>{utils::Frame{3}});
}

// The hidden track keys of the centred frame hold where the model's origin now appears, y measured
// from the top; other frames keep theirs.
TEST_F(PanelTools, CentringRewritesTheHiddenTrackKeysOfTheCurrentFrameOnly)
{
    const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
    // A value of 333 at frames 1 and 3 marks the keys; after centring frame 3, only frame 3's keys
    // should change.
    for (const params::ParamId& id : {hidden.positionX, hidden.positionY}) {
        key(*fx, id, 1, 333.0);
        key(*fx, id, 3, 333.0);
    }
    centre(3);
    // Entries 12 to 14 of the model matrix are its translation, so this projects the model's
    // origin at frame 3.
    const math::Vec2F origin = read([](Tracker& tracker) {
        const utils::Frame frame{3};
        const math::Mat4F model = tracker.modelMat(frame);
        float depth = 0;
        return imagePoint(tracker.projectionMat(frame), tracker.viewMat(frame),
                          math::Vec4F(model.a[12], model.a[13], model.a[14], 1.0f), depth);
    });
    const std::map<A_long, double> x = keys(*fx, hidden.positionX);
    const std::map<A_long, double> y = keys(*fx, hidden.positionY);
    ASSERT_EQ(x.size(), 2u);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(x.at(1), 333.0);
    EXPECT_EQ(y.at(1), 333.0);
    EXPECT_NEAR(x.at(3), origin.x(), 1e-2);
    // imagePoint measures y upward, while the keys measure from the top, so the expected y is 360
    // minus it.
    EXPECT_NEAR(y.at(3), 360.0 - origin.y(), 1e-2);
}

TEST_F(PanelTools, CentringAKeyframeChangesOnlyItsPoseAndItsPins)
{
    // Frame 2 is keyed with the centred pose and two pins, and frame 5 with a nudged pose and one
    // pin. Centring frame 5 must leave frame 2 exactly as it was.
    const math::Mat4F inView = centredPose(2);
    keyWithPins(2, inView, {{320, 180}, {330, 185}});
    keyWithPins(5, math::times(inView, nudge), {{320, 180}});
    const auto before = read([](Tracker& tracker) { return tracker.pins(utils::Frame{2}); });

    centre(5);
    read([&](Tracker& tracker) {
        EXPECT_EQ(tracker.keyframes(), (std::vector<utils::Frame>{utils::Frame{2}, utils::Frame{5}}));
        EXPECT_TRUE(near(tracker.modelMat(utils::Frame{2}), inView));
        EXPECT_EQ(tracker.pins(utils::Frame{2}), before);
        EXPECT_FALSE(near(tracker.modelMat(utils::Frame{5}), math::times(inView, nudge)));
        // Frame 5 ends with three pins, each with its image position within 1e-3 of its surface
        // point.
        EXPECT_EQ(tracker.pins(utils::Frame{5}).size(), 3u);
        for (const corvane::wn::ProjectedPin& pin : tracker.pins(utils::Frame{5})) {
            EXPECT_LT(math::Vec2F::dist(pin.imgPos, pin.surfacePoint), 1e-3f) << "sprung back and fixed";
        }
        return 0;
    });
}

TEST_F(PanelTools, TogglingDisablesMixedPinsThenEnablesThemAll)
{
    // Three pins with only the middle one disabled: the first toggle on this mixed set disables
    // them all, and the second enables them all.
    keyWithPins(2, centredPose(2), {{320, 180}, {330, 185}, {310, 175}});
    edit([](MutableTracker& tracker) { tracker.pinEnable(utils::Frame{2}, 1, false); });
    const auto flags = [&] {
        return read([](Tracker& tracker) {
            std::vector<bool> out;
            for (const auto& pin : tracker.pins(utils::Frame{2})) {
                out.push_back(pin.enabled);
            }
            return out;
        });
    };
    toggle(2);
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
    toggle(2);
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true}));
}

TEST_F(PanelTools, TogglingOnAFrameThatIsNoKeyframeKeysItWithThePoseItHad)
{
    // With frame 2 the only keyframe, toggling at frame 4 must key frame 4 with the pose it
    // already had and disable the pins there, leaving frame 2's pins enabled.
    keyWithPins(2, centredPose(2), {{320, 180}, {330, 185}});
    const math::Mat4F poseAt4 = read([](Tracker& tracker) { return tracker.modelMat(utils::Frame{4}); });
    toggle(4);
    read([&](Tracker& tracker) {
        EXPECT_EQ(tracker.keyframes(), (std::vector<utils::Frame>{utils::Frame{2}, utils::Frame{4}}));
        EXPECT_TRUE(near(tracker.modelMat(utils::Frame{4}), poseAt4)) << "the model does not move";
        for (const auto& pin : tracker.pins(utils::Frame{4})) {
            EXPECT_FALSE(pin.enabled);
        }
        for (const auto& pin : tracker.pins(utils::Frame{2})) {
            EXPECT_TRUE(pin.enabled) << "other frames are not touched";
        }
        return 0;
    });
}

TEST_F(PanelTools, ClearingRemovesEveryPinAndKeepsKeyframesAndPoses)
{
    // Clearing from frame 4, which has no keyframe, must remove the pins of every frame but keep
    // both keyframes, their poses, and the count of user keyframes at two.
    const math::Mat4F inView = centredPose(2);
    keyWithPins(2, inView, {{320, 180}});
    keyWithPins(6, math::times(inView, nudge), {});
    clear(4);
    read([&](Tracker& tracker) {
        EXPECT_EQ(tracker.pinsCount(), 0u);
        EXPECT_EQ(tracker.keyframes(), (std::vector<utils::Frame>{utils::Frame{2}, utils::Frame{6}}));
        EXPECT_TRUE(near(tracker.modelMat(utils::Frame{2}), inView));
        EXPECT_TRUE(near(tracker.modelMat(utils::Frame{6}), math::times(inView, nudge)));
        return 0;
    });
    EXPECT_EQ(userKeyframes().size(), 2u);
}

// Without geometry the centring fails after the new keyframe's pose was stored: the pose keys stay,
// the state is not written.
TEST_F(PanelTools, AFailingEditWritesNoStateAndKeepsThePoseKeysAlreadyWritten)
{
    // File source with no file leaves no geometry, which makes the centring throw.
    stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
        static_cast<int>(GeoManager::SourceOption::FILE) + 1;
    const std::string state = stateText();
    testsupport::HeldFailure failure;
    // The click handler runs as the plugin's event handler, and the failure is held rather than
    // thrown through the host. raise rethrows it after the handler is reset, so later tests are
    // unaffected.
    plugin->onEvent = failure.holding([](framework::effect::PFEffect& effect) { CenterGeo::onCenterModelMatClick(effect); });
    PF_EventExtra extra = host.makeEventExtra({});
    host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(3));
    plugin->onEvent = nullptr;
    EXPECT_THROW(failure.raise(), std::exception);

    // The state text and user keyframes are unchanged, yet the pose key written at frame 3 before
    // the failure remains.
    EXPECT_EQ(stateText(), state);
    EXPECT_TRUE(userKeyframes().empty());
    EXPECT_EQ(keys(*fx, params::ResultsParameters::get().positionZ).count(3), 1u) << "the identity pose key stays";
}

} // namespace
} // namespace solidwatchtest
