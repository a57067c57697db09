// The geometry source's change handlers end to end: the real layout on the simulated host, the real
// core, the camera of the camera group. Each handler is one edit: the tracker changes as its steps say
// and "State", "Keyframe" and "Scale" follow; a failing step writes none of them.
#include "StateFixture.h"
#include "support/CoreGeometry.h"
#include "support/StreamWrites.h"

#include <ModelFiles.h>

#include "solidwatch/components/geo/GeoChangeSteps.h"

#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/PoseMath.h"

#include <appkit/AppKit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace solidwatchtest {
namespace {

using corvane::wn::MutableTracker;
using corvane::wn::ProjectedPin;
using corvane::wn::SolidWatchImpl;
using Primitive = GeoManager::PrimitiveOption;
using Source = GeoManager::SourceOption;
using P = Ids::Primitive;

class GeoChangeHandlers : public StateFixture {
protected:
    void TearDown() override
    {
        appkit::reset();
        StateFixture::TearDown();
    }

    void edit(const std::function<void(MutableTracker&)>& change)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { provider().mutateTracker(effect, change); });
    }
    template <class F>
    auto read(F&& reader)
    {
        std::invoke_result_t<F&, corvane::wn::Tracker&> out{};
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            out = provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) { return reader(tracker); });
        });
        return out;
    }
    std::vector<ProjectedPin> pinsAt(int frame)
    {
        return read([frame](corvane::wn::Tracker& t) { return t.pins(utils::Frame{frame}); });
    }
    math::Mat4F poseAt(int frame)
    {
        return read([frame](corvane::wn::Tracker& t) { return t.modelMat(utils::Frame{frame}); });
    }
    math::Mat4F defaultPose()
    {
        math::Mat4F out;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            out = ::components::inputs::PFResultsStorage(effect).getDefaultModelMat();
        });
        return out;
    }

    void setSource(Source source) { stream(*fx, Ids::get().source).value.one_d = static_cast<int>(source) + 1; }
    void setPrimitive(Primitive primitive)
    {
        stream(*fx, P::get().root).value.one_d = static_cast<int>(primitive) + 1;
    }
    // The user sets the control and the host reports it at the frame; the command must succeed.
    void change(const params::ParamId& id, std::optional<double> value, int frame)
    {
        if (value) {
            stream(*fx, id).value.one_d = *value;
        }
        ASSERT_EQ(changeParam(*fx, id, frame), PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // The parameter index of the stream each write to the project since call `mark` of the host's log
    // changes, in order.
    std::vector<A_long> streamWritesSince(std::size_t mark) { return solidwatchtest::streamWritesSince(host.log(), mark); }
    std::size_t stateWritesSince(std::size_t mark)
    {
        const std::vector<A_long> written = streamWritesSince(mark);
        return static_cast<std::size_t>(std::count(written.begin(), written.end(), stateIndex()));
    }
    std::size_t mark() { return host.log().calls().size(); }

    // A model pose whose rotation is `rot` in the camera's frame, `distance` in front of the camera on
    // its axis: its origin is drawn at the image centre.
    math::Mat4F inFrontOfCamera(const math::Vec3F& rot, float distance)
    {
        const math::Mat4F view = read([](corvane::wn::Tracker& t) { return t.viewMat(utils::Frame{0}); });
        return math::times(math::inverse(view), math::fromRotationAndTranslation(rot, math::Vec3F(0, 0, -distance)));
    }
    math::Mat4F inCameraFrame(const math::Mat4F& model)
    {
        return math::times(read([](corvane::wn::Tracker& t) { return t.viewMat(utils::Frame{0}); }), model);
    }

    // Keyframe 0 at `pose` with a pin added and fixed at each image position.
    void keyframeWithPins(const math::Mat4F& pose, const std::vector<math::Vec2F>& positions)
    {
        edit([&](MutableTracker& tracker) {
            tracker.setKeyframe(utils::Frame{0}, pose);
            for (const math::Vec2F& position : positions) {
                ASSERT_TRUE(tracker.addPin(utils::Frame{0}, position)) << position.toString();
            }
            tracker.fixatePins(utils::Frame{0});
        });
    }
};

// Equal element by element as numbers (a zero's sign aside); a solved pose within `relative` of each
// element's size (at least 1).
void expectSamePose(const math::Mat4F& actual, const math::Mat4F& expected, float relative = 0)
{
    for (std::size_t i = 0; i < 16; ++i) {
        if (relative == 0) {
            EXPECT_FLOAT_EQ(actual.a[i], expected.a[i]) << "element " << i;
        } else {
            EXPECT_NEAR(actual.a[i], expected.a[i], relative * std::max(1.0f, std::abs(expected.a[i])))
                << "element " << i;
        }
    }
}

// Off the plane's middle vertex, where a ray meets several triangles' edges.
const math::Vec2F nearTheCentre(318, 183);

const std::vector<math::Vec2F> fourAroundTheCentre{math::Vec2F(300, 170), math::Vec2F(345, 176),
                                                    math::Vec2F(314, 204), math::Vec2F(336, 158)};

// Every pin's surface point is drawn within a pixel of its own image position.
void expectPinsMet(const std::vector<ProjectedPin>& pins, const std::vector<math::Vec2F>& where)
{
    ASSERT_EQ(pins.size(), where.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE("pin " + std::to_string(i));
        EXPECT_TRUE(pins[i].enabled);
        EXPECT_NEAR(pins[i].imgPos.x(), where[i].x(), 1e-3);
        EXPECT_NEAR(pins[i].imgPos.y(), where[i].y(), 1e-3);
        EXPECT_LT(math::Vec2F::dist(pins[i].surfacePoint, pins[i].imgPos), 1.0f);
    }
}

TEST_F(GeoChangeHandlers, ALargerSphereOnAKeyframeIsSolvedTwiceAsFarUnderTheSameRotation)
{
    setPrimitive(Primitive::SPHERE);
    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.3f, -0.2f, 0.1f), 600);
    keyframeWithPins(pose, fourAroundTheCentre);

    change(P::Sphere::get().radius, 100, 0);

    expectPinsMet(pinsAt(0), fourAroundTheCentre);
    const math::Mat4F solved = inCameraFrame(poseAt(0));
    const math::Mat4F shown = inCameraFrame(pose);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        EXPECT_NEAR(solved.a[i], shown.a[i], 2e-3) << "rotation element " << i;
    }
    EXPECT_NEAR(solved.a[14], -1200.0f, 12.0f);
    EXPECT_EQ(userKeyframes().size(), 1u);
}

TEST_F(GeoChangeHandlers, ASizeChangeOffTheKeyframesKeysTheFrameWithThePinsWhereTheyAreDrawn)
{
    setPrimitive(Primitive::SPHERE);
    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.3f, -0.2f, 0.1f), 600);
    keyframeWithPins(pose, fourAroundTheCentre);
    const math::Mat4F shown = poseAt(3);
    const std::size_t before = mark();

    change(P::Sphere::get().radius, 100, 3);

    EXPECT_EQ(read([](corvane::wn::Tracker& t) { return t.keyframes(); }),
              (std::vector<utils::Frame>{utils::Frame{0}, utils::Frame{3}}));
    // The pins stand where the larger sphere is drawn under the frame's pose, so the solve keeps it.
    expectSamePose(poseAt(3), shown, 1e-4f);
    const std::vector<ProjectedPin> pins = pinsAt(3);
    ASSERT_EQ(pins.size(), 4u);
    for (std::size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE("pin " + std::to_string(i));
        EXPECT_TRUE(pins[i].enabled);
        EXPECT_LT(math::Vec2F::dist(pins[i].surfacePoint, pins[i].imgPos), 1.0f);
        // Twice the radius: farther from the centre than the pin placed on the smaller sphere.
        EXPECT_GT(math::Vec2F::dist(pins[i].imgPos, math::Vec2F(320, 180)),
                  math::Vec2F::dist(fourAroundTheCentre[i], math::Vec2F(320, 180)) + 5.0f);
    }
    // One edit: "State", then the user keyframes; the scale goes with the command's parameters.
    const std::vector<A_long> written = streamWritesSince(before);
    const A_long keyframeIndex = indexOf(params::KeyframeParameters::get().keyframe);
    const auto state = std::find(written.begin(), written.end(), stateIndex());
    ASSERT_NE(state, written.end());
    EXPECT_EQ(std::count(written.begin(), written.end(), stateIndex()), 1);
    EXPECT_NE(std::find(state, written.end(), keyframeIndex), written.end()) << "the keyframe after the state";
    EXPECT_EQ(std::find(written.begin(), state, keyframeIndex), state) << "no keyframe before the state";
    EXPECT_EQ(userKeyframes().size(), 2u);
    EXPECT_EQ(userKeyframes().count(3), 1u);
    EXPECT_DOUBLE_EQ(scaleValue(), 100.0);
}

TEST_F(GeoChangeHandlers, NewSegmentsPickThePinsAgainWhereTheyStandKeepingTheirFlags)
{
    // The plane 100 x 100 faces the camera from 400 away, tilted.
    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.4f, 0, 0), 400);
    const std::vector<math::Vec2F> positions{math::Vec2F(300, 170), math::Vec2F(340, 185), math::Vec2F(322, 200)};
    keyframeWithPins(pose, positions);
    edit([](MutableTracker& tracker) { tracker.pinEnable(utils::Frame{0}, 1, false); });
    const std::string before = stateText();

    stream(*fx, P::Plane::get().segmentsY).value.one_d = 12;
    change(P::Plane::get().segmentsX, 12, 0);

    EXPECT_NE(stateText(), before);
    const std::vector<ProjectedPin> pins = pinsAt(0);
    ASSERT_EQ(pins.size(), positions.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE("pin " + std::to_string(i));
        EXPECT_EQ(pins[i].enabled, i != 1);
        EXPECT_NEAR(pins[i].imgPos.x(), positions[i].x(), 1e-3);
        EXPECT_NEAR(pins[i].imgPos.y(), positions[i].y(), 1e-3);
        EXPECT_LT(math::Vec2F::dist(pins[i].surfacePoint, pins[i].imgPos), 1.0f);
    }
    expectSamePose(poseAt(0), pose); // no pose is solved
}

TEST_F(GeoChangeHandlers, WithoutEnabledPinsASizeChangeKeepsThePoseButStillKeysTheFrame)
{
    setPrimitive(Primitive::SPHERE);
    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.3f, -0.2f, 0.1f), 600);
    keyframeWithPins(pose, {nearTheCentre});
    edit([](MutableTracker& tracker) { tracker.pinEnable(utils::Frame{0}, 0, false); });
    for (const int frame : {0, 3}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const math::Mat4F shown = poseAt(frame);
        change(P::Sphere::get().radius, 50 + 10 * (frame + 1), frame);
        expectSamePose(poseAt(frame), shown);
        EXPECT_EQ(userKeyframes().count(frame), 1u);
    }
    EXPECT_EQ(userKeyframes().size(), 2u);
}

TEST_F(GeoChangeHandlers, SwitchingTheSourceDropsThePinsKeepsTheKeysAndSetsTheScale)
{
    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.4f, 0, 0), 400);
    keyframeWithPins(pose, {nearTheCentre});
    edit([&](MutableTracker& tracker) {
        tracker.setKeyframe(utils::Frame{4}, pose);
        tracker.setScale(utils::Scale{1.5f});
    });
    ASSERT_DOUBLE_EQ(scaleValue(), 150.0);
    const auto resultKeys = keys(*fx, params::ResultsParameters::get().positionZ);
    const math::Mat4F initialDefault = defaultPose();

    // To the model file, none chosen: the edit runs without geometry, at the slider's scale.
    setSource(Source::FILE);
    change(Ids::get().source, std::nullopt, 2);
    Restored state = restored();
    EXPECT_EQ(state.pins, 0u);
    EXPECT_EQ(state.keyframes, (std::vector<int>{0, 4}));
    EXPECT_FLOAT_EQ(state.scale, 1.5f);
    EXPECT_DOUBLE_EQ(scaleValue(), 150.0);
    EXPECT_EQ(defaultPose(), initialDefault) << "nothing to centre";

    // Back to a primitive: scale 1, and the plane is centred at the frame.
    stream(*fx, params::GeoManagerParameters::get().scale).value.one_d = 80;
    setSource(Source::PRIMITIVE);
    change(Ids::get().source, std::nullopt, 2);
    state = restored();
    EXPECT_EQ(state.keyframes, (std::vector<int>{0, 4}));
    EXPECT_FLOAT_EQ(state.scale, 1.0f);
    EXPECT_DOUBLE_EQ(scaleValue(), 100.0);
    EXPECT_NE(defaultPose(), initialDefault);
    EXPECT_EQ(keys(*fx, params::ResultsParameters::get().positionZ), resultKeys);
    EXPECT_EQ(userKeyframes().size(), 2u);
}

TEST_F(GeoChangeHandlers, WithTheModelFileSizesAndSegmentsOpenNoEdit)
{
    keyframeWithPins(inFrontOfCamera(math::Vec3F(0, 0, 0), 400), {nearTheCentre});
    setSource(Source::FILE);
    const std::string state = stateText();
    const std::size_t before = mark();
    change(P::Plane::get().sizeX, 140, 3);
    change(P::Plane::get().segmentsX, 4, 3);
    EXPECT_TRUE(streamWritesSince(before).empty());
    EXPECT_EQ(stateText(), state);
    EXPECT_EQ(userKeyframes().size(), 1u);
}

TEST_F(GeoChangeHandlers, ACoreErrorInAHandlerWritesNothingAndTheCommandReportsIt)
{
    keyframeWithPins(inFrontOfCamera(math::Vec3F(0, 0, 0), 400), {nearTheCentre});
    edit([](MutableTracker& tracker) { tracker.setScale(utils::Scale{1.25f}); });
    const std::string state = stateText();
    const auto keyframes = userKeyframes();
    // A scale of 0 reaches the core, which refuses it after the pins' removal has already run there.
    stream(*fx, params::GeoManagerParameters::get().scale).value.one_d = 0;
    const std::size_t before = mark();

    const PF_Err err = changeParam(*fx, params::GeoManagerParameters::get().scale, 0);
    EXPECT_TRUE(err != PF_Err_NONE || !host.lastReturnMessage().empty());
    EXPECT_NE(host.lastReturnMessage().find("Error: "), std::string::npos) << host.lastReturnMessage();
    EXPECT_TRUE(streamWritesSince(before).empty());
    EXPECT_EQ(stateText(), state);
    EXPECT_EQ(userKeyframes(), keyframes);
    EXPECT_DOUBLE_EQ(scaleValue(), 0.0);
    EXPECT_EQ(restored().pins, 1u);

    // The same steps in the same protocol: the core tracker is gone with the edit.
    wn_SolidWatch* handle = nullptr;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        EXPECT_THROW(provider().mutateTracker(effect,
                                              [&](MutableTracker& tracker) {
                                                  handle = dynamic_cast<SolidWatchImpl&>(tracker).handle().resource();
                                                  solidwatch::components::geo::applyNewFile(
                                                      tracker, utils::Scale{0.0f}, utils::Frame{0});
                                              }),
                     corvane::wn::CorvaneCException);
    });
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(liveTracker(handle));
    EXPECT_EQ(stateText(), state);
}

// Which handler each control's change runs: a source or primitive change drops the pins and sets the
// scale, a size or mask solves the pose, a segment count keeps the pose, the scale rescales, the file
// button ends in a new file's edit, the link opens its page and edits nothing.
TEST_F(GeoChangeHandlers, EachControlsChangeRunsItsHandlerInOneEdit)
{
    components_test::EmptiedCaches caches;
    const std::filesystem::path model = components_test::testFolder() / "box.obj";
    components_test::writeBox(model, 120, 80, 60);
    host.scripts().answer("wnOpenGeoDialog();", model.string());

    const math::Mat4F pose = inFrontOfCamera(math::Vec3F(0.4f, 0, 0), 400);
    keyframeWithPins(pose, fourAroundTheCentre);
    // One pin moved off its point, so that a solve moves the pose.
    edit([](MutableTracker& tracker) {
        tracker.movePin(utils::Frame{0}, 0, math::Vec2F(285, 165));
        tracker.setScale(utils::Scale{1.5f});
    });
    const std::string start = stateText();

    enum class Effect { SOURCE_SWITCH, SOLVE, KEEP_POSE, RESCALE, NEW_FILE, NO_EDIT };
    struct Case {
        params::ParamId id;
        std::optional<double> value;
        Effect effect;
        double scaleAfter = 150;
    };
    const auto& plane = P::Plane::get();
    const auto& cube = P::Cube::get();
    const auto& sphere = P::Sphere::get();
    const auto& cylinder = P::Cylinder::get();
    const auto& head = P::Head::get();
    const auto& file = params::GeoManagerParameters::get();
    const std::vector<Case> cases{
        {Ids::get().source, 2, Effect::SOURCE_SWITCH, 100},
        {Ids::get().source, 1, Effect::SOURCE_SWITCH, 150},
        {P::get().root, 1, Effect::SOURCE_SWITCH, 100},
        {plane.sizeX, 120, Effect::SOLVE},
        {plane.sizeY, 120, Effect::SOLVE},
        {cube.sizeX, 120, Effect::SOLVE},
        {cube.sizeY, 120, Effect::SOLVE},
        {cube.sizeZ, 120, Effect::SOLVE},
        {sphere.radius, 60, Effect::SOLVE},
        {cylinder.height, 120, Effect::SOLVE},
        {cylinder.radius, 30, Effect::SOLVE},
        {head.sizeWidth, 90, Effect::SOLVE},
        {head.sizeHeight, 90, Effect::SOLVE},
        {head.sizeDepth, 90, Effect::SOLVE},
        {solidwatch::components::geo::headMaskId("Eyes"), 0, Effect::SOLVE},
        {solidwatch::components::geo::headMaskId("Neck"), 1, Effect::SOLVE},
        {plane.segmentsX, 12, Effect::KEEP_POSE},
        {plane.segmentsY, 12, Effect::KEEP_POSE},
        {cube.segmentsX, 5, Effect::KEEP_POSE},
        {cube.segmentsY, 5, Effect::KEEP_POSE},
        {cube.segmentsZ, 5, Effect::KEEP_POSE},
        {sphere.radialSegments, 5, Effect::KEEP_POSE},
        {sphere.verticalSegments, 5, Effect::KEEP_POSE},
        {cylinder.radialSegments, 5, Effect::KEEP_POSE},
        {cylinder.verticalSegments, 5, Effect::KEEP_POSE},
        // 120 % as the factor 1.2f and back to percent in single precision.
        {file.scale, 120, Effect::RESCALE, static_cast<double>((120.0f / 100.0f) * 100.0f)},
        {file.selectGeo, std::nullopt, Effect::NEW_FILE, 100},
        {head.mienForgeLink, std::nullopt, Effect::NO_EDIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.id() + (c.value ? " = " + std::to_string(*c.value) : std::string()));
        setStateText(start);
        setSource(Source::PRIMITIVE);
        setPrimitive(Primitive::PLANE);
        // The pose of the frame lives in the result parameters, which the state text does not restore.
        edit([&](MutableTracker& tracker) {
            dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker).setModelMat(utils::Frame{0}, pose);
        });
        setPrimitive(Primitive::PLANE);
        stream(*fx, file.scale).value.one_d = 150;
        const double old = stream(*fx, c.id).value.one_d;
        const std::size_t before = mark();

        change(c.id, c.value, 0);

        const Restored state = restored();
        EXPECT_EQ(stateWritesSince(before), c.effect == Effect::NO_EDIT ? 0u : 1u);
        EXPECT_DOUBLE_EQ(scaleValue(), c.scaleAfter);
        EXPECT_EQ(state.keyframes, std::vector<int>{0});
        const bool pinsDropped = c.effect == Effect::SOURCE_SWITCH || c.effect == Effect::NEW_FILE;
        EXPECT_EQ(state.pins, pinsDropped ? 0u : 4u);
        if (c.effect == Effect::SOLVE) {
            EXPECT_NE(poseAt(0), pose);
        } else if (c.effect != Effect::NO_EDIT) {
            expectSamePose(poseAt(0), pose);
        }
        if (c.effect == Effect::NEW_FILE) {
            inCommand(*fx, [&](framework::effect::PFEffect& effect) {
                EXPECT_EQ(GeoManager::get().getPath(effect), path::toPath(model.string()));
            });
        }
        if (c.effect == Effect::NO_EDIT) {
            EXPECT_EQ(appkit::openedURLs(), std::vector<std::string>{"https://corvane.invalid/mienforge"});
            EXPECT_TRUE(streamWritesSince(before).empty());
        }
        stream(*fx, c.id).value.one_d = old;
    }
}

} // namespace
} // namespace solidwatchtest
