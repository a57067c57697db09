// Keyframes, poses and the removal of results around keyframes, as the results store sees them.
#include "TrackerFixture.h"

#include <gtest/gtest.h>

namespace {

using solidwatchtest::Clip;
using solidwatchtest::pose;
using Calls = std::vector<std::string>;

// Keyframes (10, 20 and 30 by default) over results on every frame from 0 to 40, with one pin moved
// away from its projection on every keyframe.
struct KeyedClip : Clip {
    // Initialised before the constructor body, which fills in results and keyframes through it.
    std::unique_ptr<wn::detail::SolidWatchImpl> t = tracker();

    // Stores a pose on every frame from 0 to 40, turned one degree per frame, then makes each
    // listed frame a keyframe with its own stored pose.
    explicit KeyedClip(std::set<int> const& keys = {10, 20, 30})
    {
        for (int frame = 0; frame <= 40; ++frame) {
            t->updateModelMatUnchecked(frame, pose({0, 1, 0}, float(frame), {0, 0, -5}));
        }
        for (int key : keys) {
            t->setKeyframe(key, t->modelMat(key));
            // Only the first keyframe adds the pin, so the clip always has exactly one pin, at
            // index 0.
            if (t->pinsCount() == 0) {
                EXPECT_TRUE(t->addPin(key, {960, 540}));
            }
            // Moving the pin from (960, 540) to (900, 500) gives each keyframe a pin position that
            // differs from the surface point's projection.
            t->movePin(key, 0, {900, 500});
        }
        store->clearCalls();
    }

    // Whether the pin has its own position on the frame.
    bool pinKeyedAt(int frame)
    {
        const std::vector<wn::ProjectedPin> pins = t->projectedPins(frame);
        return pins.size() == 1 && glm::distance(pins[0].imgPos(), pins[0].surfacePoint()) > 1.0f;
    }
};

// The frame's own data is removed first, then the two open ranges up to the neighbouring
// keyframes. A missing neighbour widens the range to INT_MIN or INT_MAX. For example, frame 25
// among 10, 20 and 30 clears 21–24 and 26–29. A removed frame that was a keyframe also leaves the
// keyframe list.
TEST(TrackerRemovals, BetweenKeyframesClearsTheResultsStrictlyBetweenTheNeighbours)
{
    struct Case {
        std::set<int> keys;
        int frame;
        Calls calls;
        std::vector<int> keysAfter;
    };
    const Case cases[] = {
        {{10, 20, 30}, 20, {"removeTrackData(20)", "removeTrackData(11, 19)", "removeTrackData(21, 29)"}, {10, 30}},
        {{10, 20, 30}, 25, {"removeTrackData(25)", "removeTrackData(21, 24)", "removeTrackData(26, 29)"}, {10, 20, 30}},
        {{10, 20, 30},
         5,
         {"removeTrackData(5)", "removeTrackData(-2147483648, 4)", "removeTrackData(6, 9)"},
         {10, 20, 30}},
        {{10, 20, 30},
         30,
         {"removeTrackData(30)", "removeTrackData(21, 29)", "removeTrackData(31, 2147483647)"},
         {10, 20}},
        // Neighbouring keyframes leave empty ranges, which a host store still sees.
        {{10, 11, 20}, 11, {"removeTrackData(11)", "removeTrackData(11, 10)", "removeTrackData(12, 19)"}, {10, 20}},
        {{10, 11, 12}, 11, {"removeTrackData(11)", "removeTrackData(11, 10)", "removeTrackData(12, 11)"}, {10, 12}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frame);
        KeyedClip clip(c.keys);
        // Precondition: the pin is keyed on the frame exactly when the frame is a keyframe.
        ASSERT_TRUE(clip.pinKeyedAt(c.frame) == (c.keys.count(c.frame) != 0));
        // pinKeyedAt ran after the constructor cleared calls, so calls are cleared again and only
        // the removal's calls are compared.
        clip.store->clearCalls();
        clip.t->removeTrackBetweenKeyframes(c.frame);
        EXPECT_EQ(clip.store->calls(), c.calls);
        EXPECT_EQ(clip.t->keyframes(), c.keysAfter);
        EXPECT_FALSE(clip.pinKeyedAt(c.frame)) << "the removed keyframe's pin data goes with it";
        for (int key : c.keysAfter) {
            EXPECT_TRUE(clip.pinKeyedAt(key)) << "keyframe " << key << " keeps its pin data";
        }
    }
}

// Keyframes beyond the frame are removed one call each, in ascending order, followed by one range
// from the next frame to INT_MAX (forward) or from INT_MIN to the previous frame (backward). Frame
// 41 is past every keyframe, so only the range 42 to INT_MAX is removed.
TEST(TrackerRemovals, InADirectionTakesTheKeyframesBeyondInAscendingOrderThenTheResults)
{
    struct Case {
        int frame;
        bool forward;
        Calls calls;
        std::vector<int> keysAfter;
    };
    const Case cases[] = {
        {20, true, {"removeTrackData(30)", "removeTrackData(40)", "removeTrackData(21, 2147483647)"}, {5, 10, 20}},
        {20, false, {"removeTrackData(5)", "removeTrackData(10)", "removeTrackData(-2147483648, 19)"}, {20, 30, 40}},
        {25, true, {"removeTrackData(30)", "removeTrackData(40)", "removeTrackData(26, 2147483647)"}, {5, 10, 20}},
        {41, true, {"removeTrackData(42, 2147483647)"}, {5, 10, 20, 30, 40}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + (c.forward ? " forward" : " backward"));
        KeyedClip clip({5, 10, 20, 30, 40});
        clip.t->removeTrackInDirection(c.frame, c.forward);
        EXPECT_EQ(clip.store->calls(), c.calls);
        EXPECT_EQ(clip.t->keyframes(), c.keysAfter);
        // The frame itself is never removed, so when it is a keyframe its pin data must survive.
        if (clip.t->isKeyAt(c.frame)) {
            EXPECT_TRUE(clip.pinKeyedAt(c.frame)) << "the frame itself keeps its keyframe and pin data";
        }
    }
}

// One full-range removal clears all results and keyframes. The pin stays, but loses its keyed
// positions.
TEST(TrackerRemovals, RemovingEverythingKeepsThePinsButNotTheirKeyframeData)
{
    KeyedClip clip;
    clip.t->removeAllTrackDataAndKeyframes();
    EXPECT_EQ(clip.store->calls(), (Calls{"removeTrackData(-2147483648, 2147483647)"}));
    EXPECT_EQ(clip.t->keyframesCount(), 0u);
    EXPECT_EQ(clip.t->pinsCount(), 1u);
    for (int frame : {10, 20, 30}) {
        EXPECT_FALSE(clip.pinKeyedAt(frame)) << frame;
    }
}

// The 35 mm value becomes pixels as f / 36 · 1920. For example, 50 mm gives 50 / 36 · 1920 ≈
// 2666.67 px, and that value also appears as the projection matrix's [0][0] entry.
TEST(TrackerKeyframes, AKeyframeStoresItsPoseAndAZoomKeyframeItsFocalLengthInPixels)
{
    struct Case {
        float focal35mm;
        float pixels; // the focal length over a 36 mm frame, times the 1920 px width
    };
    for (Case const c : {Case{50.0f, 2666.6667f}, Case{36.0f, 1920.0f}, Case{18.0f, 960.0f}}) {
        Clip clip;
        const auto t = clip.tracker();
        t->setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
        const glm::mat4 model = pose({1, 1, 0}, 30, {1, 2, -7});
        t->setKeyframe(12, model, c.focal35mm);
        EXPECT_TRUE(t->isKeyAt(12));
        EXPECT_EQ(t->modelMat(12), model);
        EXPECT_NEAR(t->getFocalLength(12), c.pixels, 1e-3f) << c.focal35mm;
        EXPECT_EQ(t->projectionMat(12)[0][0], t->getFocalLength(12));
    }
}

// Keyframes are a subset of trackframes: results on 3 and keys on -4 and 7 give the sorted union
// -4, 3, 7 and a range of -4 to 7. Removing keyframe 7 also drops its result.
TEST(TrackerKeyframes, KeyframesAndStoredResultsAreSeparate)
{
    Clip clip;
    const auto t = clip.tracker();
    t->updateModelMatUnchecked(3, pose({0, 1, 0}, 10, {0, 0, -5}));
    t->setKeyframe(7, pose({0, 1, 0}, 20, {0, 0, -5}));
    t->setKeyframe(-4, pose({0, 1, 0}, 30, {0, 0, -5}));
    EXPECT_EQ(t->keyframes(), (std::vector<int>{-4, 7}));
    EXPECT_EQ(t->trackframes(), (std::vector<int>{-4, 3, 7}));
    EXPECT_EQ(t->trackframesRange(), std::make_pair(-4, 7));
    EXPECT_FALSE(t->isKeyAt(3));

    t->updateModelMat(7, pose({0, 1, 0}, 25, {0, 0, -5}));
    EXPECT_EQ(t->modelMat(7), pose({0, 1, 0}, 25, {0, 0, -5}));
    t->removeKeyframe(7);
    EXPECT_EQ(t->trackframes(), (std::vector<int>{-4, 3}));
}

} // namespace
