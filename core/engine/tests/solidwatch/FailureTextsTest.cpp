// The rigid tracker's refusals: whole failure texts, in the order of the checks, and nothing changed.
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using wn::FocalLengthMode;
using wn::detail::SolidWatchImpl;

std::string invalid(char const* function, int line, char const* condition)
{
    return std::string("Invalid arguments in function \"") + function + "\" in line " + std::to_string(line) + ". (" +
        condition + ") is false";
}

// Same prefix shape as invalid(), but it opens with "Contract was broken" and ends with a free
// sentence instead of a condition. Cases built with it are expected to arrive in the
// std::logic_error branch of the loop.
std::string contract(char const* function, int line, char const* text)
{
    return std::string("Contract was broken in function \"") + function + "\" in line " + std::to_string(line) + ". " +
        text;
}

// Mode sentences shared by every method that needs one particular focal-length mode, so each row
// quotes the same text.
constexpr char STATIC_TEXT[] = "STATIC_FOCAL_LENGTH mode is required to use this method.";
constexpr char ZOOM_TEXT[] = "ZOOM_FOCAL_LENGTH mode is required to use this method.";
// Condition text that setStaticFocalLength, setDefaultZoomFocalLength, setZoomFocalLength and the
// focal-length form of setKeyframe all report. FOCAL_LENGTHS is the two-value form used by
// recalculateModelForNewFocalLength, which names the first failing check for either argument.
constexpr char FOCAL_LENGTH[] = "std::isfinite(focalLength) && focalLength > 0.0f";
constexpr char FOCAL_LENGTHS[] =
    "std::isfinite(oldFocalLength) && oldFocalLength > 0.0f && std::isfinite(newFocalLength) && newFocalLength > 0.0f";
// Reported for values that pass the finite-and-positive test but give a projection or inverse that
// is not finite, such as 3e38f or 1e-45f. The rows show this check runs only after the
// FOCAL_LENGTH one.
constexpr char PROJECTION[] = "the projection with focalLength and its inverse are finite";
constexpr char PROJECTIONS[] = "the projections with oldFocalLength and newFocalLength and their inverses are finite";

// Each row sets up a fresh tracker in its own mode and makes one refused call. It then demands the
// exact exception kind and text, no store writes, an unchanged serialization and an untouched
// scale, so a check that fires late would show up as a partial change.
TEST(TrackerRefusals, EachCheckThrowsItsWholeTextAndChangesNothing)
{
    // Picks which catch clause must receive the exception; the text alone cannot tell the two
    // kinds apart.
    enum class Kind { invalidArgument, contract };
    struct Case {
        FocalLengthMode mode;
        // Most lambdas capture m, p, nan and inf by reference. This is fine because the cases
        // array and the loop that calls them live in the same scope as those locals.
        std::function<void(SolidWatchImpl&)> call;
        Kind kind;
        std::string text;
    };
    // NaN and infinity feed the std::isfinite parts of the conditions; -inf is formed at the call
    // site by negation.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // An identity pose is enough, because every row using it must fail before the pose is looked
    // at.
    const glm::mat4 m(1.0f);
    // Pin target used only in rows whose keyframe or index check fails first, so its value never
    // reaches the tracker.
    const glm::vec2 p(100.0f, 200.0f);
    constexpr auto CAMERA = FocalLengthMode::CAMERA_FOCAL_LENGTH;
    constexpr auto STATIC = FocalLengthMode::STATIC_FOCAL_LENGTH;
    constexpr auto ZOOM = FocalLengthMode::ZOOM_FOCAL_LENGTH;
    constexpr auto INVALID = Kind::invalidArgument;
    // Rows for one method list its checks in the order it makes them. setKeyframe with a focal
    // length on existing keyframe 10 fails on "!isKeyAt(frame)" even in STATIC mode, and only free
    // frame 11 reaches the mode contract. setZoomFocalLength in STATIC mode likewise reports a
    // missing keyframe on 11 before the wrong mode on 10. movePin and pinEnable test the keyframe
    // before the pin index.
    constexpr auto CONTRACT = Kind::contract;
    // Keyframes 10 and 20; one pin, on 10. Frame 11 is no keyframe.
    const Case cases[] = {
        {CAMERA, [&](auto& t) { t.setKeyframe(10, m); }, INVALID, invalid("setKeyframe", 358, "!isKeyAt(frame)")},
        {STATIC, [&](auto& t) { t.setKeyframe(10, m, 50); }, INVALID, invalid("setKeyframe", 367, "!isKeyAt(frame)")},
        {STATIC, [&](auto& t) { t.setKeyframe(11, m, 50); }, CONTRACT,
         contract("setKeyframe", 370, "Keyframe with fl can be set only for ZOOM_FOCAL_LENGTH mode.")},
        {CAMERA, [&](auto& t) { t.setKeyframe(11, m, 50); }, CONTRACT,
         contract("setKeyframe", 370, "Keyframe with fl can be set only for ZOOM_FOCAL_LENGTH mode.")},
        {CAMERA, [&](auto& t) { t.updateModelMat(11, m); }, INVALID,
         invalid("updateModelMat", 854, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.removeKeyframe(11); }, INVALID, invalid("removeKeyframe", 282, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.centerGeo(11); }, INVALID, invalid("centerGeo", 383, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.movePin(11, 5, p); }, INVALID, invalid("movePin", 136, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.movePin(10, 1, p); }, INVALID, invalid("movePin", 137, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.pinEnable(11, 0, false); }, INVALID, invalid("pinEnable", 145, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.pinEnable(10, 1, false); }, INVALID, invalid("pinEnable", 146, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.togglePins(11); }, INVALID, invalid("togglePins", 152, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.togglePins(11, {0}); }, INVALID, invalid("togglePins", 160, "isKeyAt(keyframe)")},
        // The listed indices are all checked before any pin is toggled.
        {CAMERA,
         [](auto& t) {
             // Index 0 is the one existing pin and 1 equals pinsCount(). If pin 0 were toggled
             // before index 1 was checked, the serialization comparison after the call would
             // differ.
             t.togglePins(10, {0, 1});
         },
         INVALID, invalid("togglePins", 161, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.removePin(1); }, INVALID, invalid("removePin", 168, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.springPinsBack(11); }, INVALID, invalid("springPinsBack", 392, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.fixatePins(11); }, INVALID, invalid("fixatePins", 1044, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.updateImgPoses(11); }, INVALID, invalid("updateImgPoses", 1055, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.solveForCurrentPins(11, true); }, INVALID,
         invalid("solveForCurrentPins", 601, "isKeyAt(currentFrame)")},
        {CAMERA, [](auto& t) { t.solveForCurrentPins(10, true); }, INVALID,
         invalid("solveForCurrentPins", 603,
                 "!estimateFocalLength || focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH")},
        {ZOOM, [](auto& t) { t.setStaticFocalLength(900); }, CONTRACT,
         contract("setStaticFocalLength", 809, STATIC_TEXT)},
        {STATIC, [](auto& t) { t.setDefaultZoomFocalLength(900); }, CONTRACT,
         contract("setDefaultZoomFocalLength", 818, ZOOM_TEXT)},
        {ZOOM, [](auto& t) { t.setZoomFocalLength(11, 900); }, INVALID,
         invalid("setZoomFocalLength", 825, "isKeyAt(keyframe)")},
        {STATIC, [](auto& t) { t.setZoomFocalLength(11, 900); }, INVALID,
         invalid("setZoomFocalLength", 825, "isKeyAt(keyframe)")},
        {STATIC, [](auto& t) { t.setZoomFocalLength(10, 900); }, CONTRACT,
         contract("setZoomFocalLength", 828, ZOOM_TEXT)},
        {STATIC, [](auto& t) { t.setTrackFocalLength(true); }, CONTRACT,
         contract("setTrackFocalLength", 425, "ZOOM_FOCAl_LENGTH mode is required to change this property.")},
        {ZOOM, [](auto& t) { t.recalculateModelForNewFocalLength(900, 1000, true, 10); }, CONTRACT,
         contract("recalculateModelForNewFocalLength", 945, STATIC_TEXT)},
        {CAMERA, [](auto& t) { t.setScale(0.0f); }, INVALID, invalid("setScale", 518, "scale != 0.0f")},
        {CAMERA, [](auto& t) { t.setScale(-0.0f); }, INVALID, invalid("setScale", 518, "scale != 0.0f")},
        // A subnormal scale counts as zero: a reposition divides by the scale, and its reciprocal overflows.
        {CAMERA, [](auto& t) { t.setScale(1e-45f); }, INVALID, invalid("setScale", 518, "scale != 0.0f")},
        {CAMERA, [&](auto& t) { t.setScale(nan); }, INVALID, invalid("setScale", 518, "std::isfinite(scale)")},
        {CAMERA, [&](auto& t) { t.setScale(-inf); }, INVALID, invalid("setScale", 518, "std::isfinite(scale)")},
        {CAMERA, [](auto& t) { t.setScaleWithReposition(0.0f); }, INVALID,
         invalid("setScaleWithReposition", 532, "scale != 0.0f")},
        {CAMERA, [](auto& t) { t.setScaleWithReposition(1e-40f); }, INVALID,
         invalid("setScaleWithReposition", 532, "scale != 0.0f")},
        {CAMERA, [&](auto& t) { t.setScaleWithReposition(nan); }, INVALID,
         invalid("setScaleWithReposition", 532, "std::isfinite(scale)")},
        // Focal lengths that would pose the track at NaN or far off, checked after the mode.
        {STATIC, [&](auto& t) { t.setStaticFocalLength(nan); }, INVALID,
         invalid("setStaticFocalLength", 809, FOCAL_LENGTH)},
        {STATIC, [&](auto& t) { t.setStaticFocalLength(inf); }, INVALID,
         invalid("setStaticFocalLength", 809, FOCAL_LENGTH)},
        {STATIC, [](auto& t) { t.setStaticFocalLength(0.0f); }, INVALID,
         invalid("setStaticFocalLength", 809, FOCAL_LENGTH)},
        {STATIC, [](auto& t) { t.setStaticFocalLength(-768.0f); }, INVALID,
         invalid("setStaticFocalLength", 809, FOCAL_LENGTH)},
        {ZOOM, [&](auto& t) { t.setDefaultZoomFocalLength(nan); }, INVALID,
         invalid("setDefaultZoomFocalLength", 818, FOCAL_LENGTH)},
        {ZOOM, [](auto& t) { t.setDefaultZoomFocalLength(-0.0f); }, INVALID,
         invalid("setDefaultZoomFocalLength", 818, FOCAL_LENGTH)},
        {ZOOM, [&](auto& t) { t.setZoomFocalLength(10, -inf); }, INVALID,
         invalid("setZoomFocalLength", 825, FOCAL_LENGTH)},
        {ZOOM, [](auto& t) { t.setZoomFocalLength(10, -1.0f); }, INVALID,
         invalid("setZoomFocalLength", 825, FOCAL_LENGTH)},
        {STATIC, [&](auto& t) { t.recalculateModelForNewFocalLength(900, nan, true, 10); }, INVALID,
         invalid("recalculateModelForNewFocalLength", 945, FOCAL_LENGTHS)},
        {STATIC, [](auto& t) { t.recalculateModelForNewFocalLength(900, -768, true, 10); }, INVALID,
         invalid("recalculateModelForNewFocalLength", 945, FOCAL_LENGTHS)},
        {STATIC, [](auto& t) { t.recalculateModelForNewFocalLength(0, 900, true, 10); }, INVALID,
         invalid("recalculateModelForNewFocalLength", 945, FOCAL_LENGTHS)},
        // Focal lengths whose square leaves the float range: the projection or its inverse is not finite.
        {STATIC, [](auto& t) { t.setStaticFocalLength(3e38f); }, INVALID,
         invalid("setStaticFocalLength", 809, PROJECTION)},
        {STATIC, [](auto& t) { t.setStaticFocalLength(1e-45f); }, INVALID,
         invalid("setStaticFocalLength", 809, PROJECTION)},
        {ZOOM, [](auto& t) { t.setDefaultZoomFocalLength(3e38f); }, INVALID,
         invalid("setDefaultZoomFocalLength", 818, PROJECTION)},
        {ZOOM, [](auto& t) { t.setZoomFocalLength(10, 1e-45f); }, INVALID,
         invalid("setZoomFocalLength", 825, PROJECTION)},
        {ZOOM, [&](auto& t) { t.setKeyframe(11, m, -1.0f); }, INVALID, invalid("setKeyframe", 367, FOCAL_LENGTH)},
        {ZOOM, [&](auto& t) { t.setKeyframe(11, m, 3e38f); }, INVALID, invalid("setKeyframe", 367, PROJECTION)},
        {STATIC, [](auto& t) { t.recalculateModelForNewFocalLength(1e-45f, 900, true, 10); }, INVALID,
         invalid("recalculateModelForNewFocalLength", 945, PROJECTIONS)},
        {STATIC, [](auto& t) { t.recalculateModelForNewFocalLength(900, 3e38f, true, 10); }, INVALID,
         invalid("recalculateModelForNewFocalLength", 945, PROJECTIONS)},
    };

    // Each case gets a new Clip and tracker, so a refusal that did change something cannot leak
    // into the next row.
    for (Case const& c : cases) {
        // Traces the expected text, so a failing row is named in the test output.
        SCOPED_TRACE(c.text);
        solidwatchtest::Clip clip;
        const auto tracker = clip.tracker();
        // The mode is set before the keyframes and pin are made, so the starting state is built
        // under the mode the row runs in.
        tracker->setFocalLengthMode(c.mode);
        tracker->setKeyframe(10, solidwatchtest::pose({0, 1, 0}, 20, {0, 0, -5}));
        tracker->setKeyframe(20, solidwatchtest::pose({0, 1, 0}, 25, {0, 0, -5}));
        // An unchecked result on frame 15 gives the track a stored pose that is not a keyframe. A
        // refused call that touched results would then change the serialization too.
        tracker->updateModelMatUnchecked(15, solidwatchtest::pose({0, 1, 0}, 22, {0, 0, -5}));
        // ASSERT_TRUE returns from the whole test, not just this row, if the pin cannot be added.
        // With one pin, pinsCount() is 1 and index 1 is out of range.
        ASSERT_TRUE(tracker->addPin(10, {960, 540}));
        // Snapshot of all tracker state, compared after the refusal.
        const std::string before = tracker->serialize();
        // Drops the setup's store calls, so only calls made by the refused method are inspected.
        clip.store->clearCalls();

        try {
            // ADD_FAILURE records the miss without leaving the loop body, so the state checks
            // below still run.
            c.call(*tracker);
            ADD_FAILURE() << "no failure";
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(c.kind, Kind::invalidArgument);
            EXPECT_EQ(std::string(e.what()), c.text);
        } catch (std::logic_error const& e) {
            EXPECT_EQ(c.kind, Kind::contract);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // writesOf keeps only writing calls, because a refused method may still read from the
        // store, for example focalLengthMode().
        EXPECT_EQ(solidwatchtest::writesOf(clip.store->calls()), std::vector<std::string>{});
        EXPECT_EQ(tracker->serialize(), before);
        // The tracker starts at scale 1. The setScale and setScaleWithReposition rows must leave
        // it there, not store the rejected value before refusing.
        EXPECT_EQ(tracker->getScale(), 1.0f);
    }
}

} // namespace
