// The tracker steps of each change of the geometry source, as calls on a recording tracker: which
// operations run, in which order, with which frames, flags and pins.
#include "solidwatch/components/geo/GeoChangeSteps.h"

#include <RecordingTracker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace solidwatch::components::geo;
using components_test::RecordingTracker;
using corvane::wn::FocalLengthEstimationMode;
using corvane::wn::ProjectedPin;
using utils::Frame;

// Each change of the geometry source is checked by running one apply function against a
// RecordingTracker that has been given keyframes, a focal length mode and a pose, and then
// comparing the tracker's log of call strings with the expected list. A StepCase holds one
// scenario: its starting keyframes, its lens mode, the steps to run and the exact call sequence
// they must produce. The table test also checks what gets written by setKeyframe and
// setZoomFocalLength. The second test follows how a topology change drops every pin and adds each
// one back.
struct StepCase {
    const char* name;
    std::vector<Frame> keyframes;
    FocalLengthEstimationMode mode;
    std::function<void(RecordingTracker&)> steps;
    std::vector<std::string> calls;
};

TEST(GeoChangeSteps, EachChangeRunsItsOwnStepsOnTheTracker)
{
    const auto zoom = FocalLengthEstimationMode::ZOOM;
    const auto fixed = FocalLengthEstimationMode::STATIC;
    const StepCase cases[] = {
        {"scale on a keyframe springs its pins back", {Frame{2}, Frame{5}}, fixed,
         [](RecordingTracker& t) { applyScaleChange(t, utils::Scale{1.5f}, Frame{5}); },
         {"setScale(1.5)", "keyframes()", "springPinsBack(5)"}},
        {"scale off the keyframes only rescales", {Frame{2}}, fixed,
         [](RecordingTracker& t) { applyScaleChange(t, utils::Scale{1.5f}, Frame{5}); },
         {"setScale(1.5)", "keyframes()"}},
        // Centring asks for the scaled geometry; this tracker has none, so the default pose stays.
        {"source switch: scale, pins, centre", {Frame{2}}, fixed,
         [](RecordingTracker& t) { applySourceSwitch(t, utils::Scale{2.0f}, Frame{7}); },
         {"setScale(2.0)", "removePins()", "geo(7)"}},
        {"new file: pins, scale, centre at the given frame", {Frame{2}}, fixed,
         [](RecordingTracker& t) { applyNewFile(t, utils::Scale{0.5f}, Frame{3}); },
         {"removePins()", "setScale(0.5)", "geo(3)"}},
        {"size off the keyframes keys the shown pose, fixes the pins, solves with the flag", {Frame{2}}, zoom,
         [](RecordingTracker& t) { applySizeChange(t, Frame{5}, true); },
         {"keyframes()", "modelMat(5)", "setKeyframe(5)", "fixatePins(5)", "solveForCurrentPins(5, 1)"}},
        {"size without any keyframe makes the first", {}, fixed,
         [](RecordingTracker& t) { applySizeChange(t, Frame{5}, false); },
         {"keyframes()", "modelMat(5)", "setKeyframe(5)", "fixatePins(5)", "solveForCurrentPins(5, 0)"}},
        {"size on a keyframe only solves", {Frame{5}}, zoom,
         [](RecordingTracker& t) { applySizeChange(t, Frame{5}, false); },
         {"keyframes()", "solveForCurrentPins(5, 0)"}},
        {"topology off the keyframes with the zoom lens keys the focal length", {Frame{2}}, zoom,
         [](RecordingTracker& t) { applyTopologyChange(t, Frame{5}); },
         {"keyframes()", "modelMat(5)", "setKeyframe(5)", "fixatePins(5)", "focaLengthEstimationMode()",
          "focalLength(5)", "setZoomFocalLength(5)", "pins(5)", "removePins()"}},
        {"topology off the keyframes with a fixed lens writes no focal length", {Frame{2}}, fixed,
         [](RecordingTracker& t) { applyTopologyChange(t, Frame{5}); },
         {"keyframes()", "modelMat(5)", "setKeyframe(5)", "fixatePins(5)", "focaLengthEstimationMode()", "pins(5)",
          "removePins()"}},
        {"topology on a keyframe keeps its focal length", {Frame{5}}, zoom,
         [](RecordingTracker& t) { applyTopologyChange(t, Frame{5}); }, {"keyframes()", "pins(5)", "removePins()"}},
    };
    // Each case gets a new tracker, so its call log and keyed values start empty and nothing
    // carries over from the previous case.
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTracker tracker;
        tracker.keyframeList = c.keyframes;
        tracker.mode = c.mode;
        // The pose is a translation by (1, 2, -9) rather than the identity. A keyframe that kept a
        // default pose would therefore not pass the keyedPose check by accident.
        tracker.pose = math::Mat4F::fromRowMajorArgs(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, -9, 0, 0, 0, 1);
        c.steps(tracker);
        EXPECT_EQ(tracker.calls, c.calls);
        // The keyed pose is checked only in the cases that key frame 5. There it must equal the
        // pose that modelMat(5) reported, so the new keyframe freezes what was on screen.
        if (std::find(c.calls.begin(), c.calls.end(), "setKeyframe(5)") != c.calls.end()) {
            EXPECT_EQ(tracker.keyedPose, tracker.pose) << "the new keyframe holds the pose shown there";
        }
        // The focal length is checked only when the zoom lens path keys one. Fixed lenses and
        // frames that are already keyframes never call setZoomFocalLength.
        if (std::find(c.calls.begin(), c.calls.end(), "setZoomFocalLength(5)") != c.calls.end()) {
            EXPECT_EQ(tracker.keyedFocalLength, 1000.0f) << "the focal length used at the frame";
        }
    }
}

// Frame 5 is already a keyframe, so no pose is keyed. The log goes straight from pins(5) and
// removePins() to re-adding each pin.
TEST(GeoChangeSteps, ANewTopologyPicksEveryPinAgainAndNumbersTheHitsInOrder)
{
    RecordingTracker tracker;
    tracker.keyframeList = {Frame{5}};
    // The second pin misses the new geometry; the flags tell the first and third apart from it.
    tracker.pinList = {ProjectedPin{false, math::Vec2F(10, 20), {}}, ProjectedPin{true, math::Vec2F(30, 40), {}},
                       ProjectedPin{false, math::Vec2F(50, 60), {}}};
    // The hits decide the numbering. Pin one lands and becomes index 0. Pin two misses, so it gets
    // no index and no pinEnable. Pin three lands and becomes index 1. The last pinEnable argument
    // is the pin's first flag, which is false for both hits, so it is 0.
    tracker.addPinHits = {true, false, true};
    applyTopologyChange(tracker, Frame{5});
    EXPECT_EQ(tracker.calls, (std::vector<std::string>{"keyframes()", "pins(5)", "removePins()", "addPin(5, 10.0 20.0)",
                                                       "pinEnable(5, 0, 0)", "addPin(5, 30.0 40.0)",
                                                       "addPin(5, 50.0 60.0)", "pinEnable(5, 1, 0)"}));
}

} // namespace
