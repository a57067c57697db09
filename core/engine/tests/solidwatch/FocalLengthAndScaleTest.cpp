// Focal-length estimation switches, zoom values, the geometry scale with and without moving the
// track, and re-posing the track for a new static focal length.
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using solidwatchtest::Clip;
using solidwatchtest::pose;
using solidwatchtest::project;
using wn::FocalLengthMode;

// setTrackFocalLength is refused with std::logic_error outside ZOOM mode. Its flag reads false in
// any other mode, and every setFocalLengthMode to ZOOM clears it, even when the mode is already
// ZOOM. A caller that wants estimation must therefore set the flag after choosing the mode.
TEST(TrackerFocalLength, EstimationDuringTrackingIsAskedForInZoomModeAndForgottenOnSwitchingToIt)
{
    Clip clip;
    const auto t = clip.tracker();
    t->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
    // STATIC mode refuses the request; the full contract text is pinned in the failure-text table.
    EXPECT_THROW(t->setTrackFocalLength(true), std::logic_error);
    t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    t->setTrackFocalLength(true);
    EXPECT_TRUE(t->trackFocalLength());
    t->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
    EXPECT_FALSE(t->trackFocalLength()) << "no effect outside ZOOM mode";
    t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_FALSE(t->trackFocalLength()) << "switching to ZOOM forgets the request";
    t->setTrackFocalLength(true);
    // Setting the same mode again still counts as a switch and clears the request.
    t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_FALSE(t->trackFocalLength()) << "even from ZOOM";
}

// The unchecked setter writes straight to the store as setZoomFocalLengthAt, whatever the mode and
// even on non-keyframe 15.
TEST(TrackerFocalLength, UncheckedZoomValuesReachAnyFrameInAnyMode)
{
    Clip clip;
    const auto t = clip.tracker();
    clip.store->clearCalls();
    t->setZoomFocalLengthUnchecked(15, 1234.0f);
    // The single recorded call shows the value goes to the store without a preceding read of the
    // mode or keyframes.
    EXPECT_EQ(clip.store->calls(), std::vector<std::string>{"setZoomFocalLengthAt(15, 1234)"});
    t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    // With a default of 900, reading 1500 on frame 16 shows that a frame past the last stored
    // value takes that value, not the default.
    t->setDefaultZoomFocalLength(900.0f);
    t->setZoomFocalLengthUnchecked(15, 1500.0f);
    EXPECT_EQ(t->getFocalLength(15), 1500.0f);
    EXPECT_EQ(t->getFocalLength(16), 1500.0f) << "the nearest end's value";
}

// A cube tracked over frames 0 to 9 by a camera that moves and turns from frame to frame.
struct MovingCameraClip : Clip {
    // Created in the constructor body after the camera views are filled in.
    std::unique_ptr<wn::detail::SolidWatchImpl> t;

    MovingCameraClip()
    {
        // The eye slides 0.3 per frame along x and the target 0.1 per frame, so every frame has
        // its own view. At frame 5, for example, the eye is at (1.5, 0.5, 2) looking at (0.5, 0,
        // -6).
        for (int frame = 0; frame < 10; ++frame) {
            camera.views[frame] =
                glm::lookAt(glm::vec3(0.3f * frame, 0.5f, 2.0f), glm::vec3(0.1f * frame, 0, -6), glm::vec3(0, 1, 0));
        }
        t = tracker();
        // Unchecked results make frames 0 to 9 tracked frames without keyframes. Frame f is turned
        // 4f degrees and shifted 0.2f along x, so frame 5 gets 20 degrees and x = 1.0.
        for (int frame = 0; frame < 10; ++frame) {
            t->updateModelMatUnchecked(frame, pose({0.2f, 1, 0.1f}, 4.0f * frame, {0.2f * frame, -0.3f, -6}));
        }
        // Keyframe 20 still counts in trackframes(), so shown() projects it as well.
        t->setKeyframe(20, pose({0, 1, 0}, 10, {0, 0, -5})); // outside the camera's moves
    }

    // Every vertex of the tracker's geometry on every tracked frame, as the frame shows it.
    std::vector<glm::vec2> shown() const
    {
        // Points are collected frame by frame and, within a frame, vertex by vertex. Two calls
        // therefore line up index for index as long as the tracked frames and vertex count stay
        // the same.
        std::vector<glm::vec2> points;
        for (int frame : t->trackframes()) {
            for (glm::vec3 const& p : t->geoVertices()) {
                points.push_back(project(t->projectionMat(frame), t->viewMat(frame), t->modelMat(frame), p));
            }
        }
        return points;
    }
};

// setScale changes only the geometry. Poses stay put, and every vertex is multiplied by the new
// scale about the geometry origin, without any store call.
TEST(TrackerScale, ScalingAloneKeepsThePosesAndGrowsTheGeometryAroundItsOrigin)
{
    MovingCameraClip clip;
    const std::vector<glm::vec3> before = clip.t->geoVertices();
    clip.store->clearCalls();
    // Re-setting the current scale first shows that it also causes no store call.
    clip.t->setScale(1.0f);
    clip.t->setScale(2.5f);
    EXPECT_EQ(clip.store->calls(), std::vector<std::string>{});
    EXPECT_EQ(clip.t->getScale(), 2.5f);
    const std::vector<glm::vec3> after = clip.t->geoVertices();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Exact equality holds because the starting scale is 1, so each vertex is simply 2.5 times
        // its unscaled value.
        EXPECT_EQ(after[i], 2.5f * before[i]);
    }
}

// The rotation part of the pose is kept and the translation is multiplied by the scale ratio.
// Going from 1 to 2 turns (0, 0, -10) into (0, 0, -20).
TEST(TrackerScale, ScalingWithRepositionMovesThePoseAlongTheCameraRay)
{
    Clip clip;
    const auto t = clip.tracker();
    const glm::mat4 model = pose({0.3f, 1, 0}, 30, {0, 0, -10});
    t->setKeyframe(0, model);
    t->setScaleWithReposition(2.0f);
    EXPECT_EQ(t->getScale(), 2.0f);
    EXPECT_EQ(glm::mat3(t->modelMat(0)), glm::mat3(model));
    EXPECT_EQ(t->modelMat(0)[3], glm::vec4(0, 0, -20, 1));
}

TEST(TrackerScale, ScalingWithRepositionKeepsEveryTrackedFrameLookingTheSame)
{
    // One ratio above 1 and one below 1, so both growing and shrinking move poses correctly.
    for (float scale : {2.0f, 0.4f}) {
        MovingCameraClip clip;
        // Because the scale is already 1.5, the actual ratios are 2/1.5 ≈ 1.33 and 0.4/1.5 ≈ 0.27.
        clip.t->setScale(1.5f); // the ratio to the current scale counts
        const std::vector<glm::vec2> before = clip.shown();
        const glm::mat4 untracked = clip.t->modelMat(20);
        clip.t->setScaleWithReposition(scale);
        EXPECT_EQ(clip.t->getScale(), scale);
        const std::vector<glm::vec2> after = clip.shown();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            // A 0.01 px tolerance absorbs float rounding from re-posing through each frame's view
            // and projection.
            ASSERT_LT(glm::distance(after[i], before[i]), 0.01f) << "scale " << scale << ", vertex " << i;
        }
        // This is frame 5's pose as the constructor made it (4·5 = 20 degrees, 0.2·5 = 1.0 on x).
        // Inequality shows the match of the projections came from moving the pose.
        EXPECT_NE(clip.t->modelMat(5), pose({0.2f, 1, 0.1f}, 20.0f, {1.0f, -0.3f, -6})) << "the pose moved";
        EXPECT_NE(clip.t->modelMat(20), untracked) << "keyframe 20 is a tracked frame too";
    }
}

// Scales whose ratio is not a number a pose can be moved by, or that move a pose out of float range
// even though the ratio is finite, are refused and every pose and the scale stay as they were. A
// subnormal scale is refused as zero, before anything can be moved by its reciprocal.
TEST(TrackerScale, RepositioningThatWouldLeaveFloatRangeIsRefused)
{
    // Three expected texts: the ratio check and the whole-track finiteness check from
    // setScaleWithReposition, and the zero check that setScale applies to a subnormal starting
    // scale.
    const std::string ratio = "Invalid arguments in function \"setScaleWithReposition\" in line 532. "
                              "(std::isfinite(scale / getScale()) && scale / getScale() != 0.0f) is false";
    const std::string poses = "Invalid arguments in function \"setScaleWithReposition\" in line 532. "
                              "(every repositioned model matrix is finite) is false";
    const std::string subnormal = "Invalid arguments in function \"setScale\" in line 518. (scale != 0.0f) is false";
    const struct {
        float current;
        float next;
        std::string failure;
        float kept;
    } cases[] = {
        {1e9f, std::numeric_limits<float>::min(), ratio, 1e9f},         // the ratio rounds to zero
        {1e-30f, 1e8f, poses, 1e-30f},                                  // a ratio of 1e38 sends poses to -inf
        {std::numeric_limits<float>::min(), 1.0f, poses, std::numeric_limits<float>::min()},
        {1e-38f, 1.0f, subnormal, 1.0f},
        {1e-45f, 2.0f, subnormal, 1.0f},
    };
    // 1e9 to FLT_MIN gives a ratio near 1.2e-47, which rounds to 0. From 1e-30 to 1e8 the ratio is
    // 1e38, so a pose at z = -6 would reach -6e38 and overflow. The 1e-38 and 1e-45 currents are
    // below FLT_MIN, so setScale itself refuses them and the scale stays 1.
    for (auto const& [current, next, failure, kept] : cases) {
        MovingCameraClip clip;
        const std::vector<glm::mat4> before{clip.t->modelMat(0), clip.t->modelMat(9), clip.t->modelMat(20)};
        clip.store->clearCalls();
        try {
            // The current scale is set inside the try. For subnormal currents the exception comes
            // from here, and setScaleWithReposition never runs.
            clip.t->setScale(current);
            clip.t->setScaleWithReposition(next);
            ADD_FAILURE() << "no failure for " << next << " from " << current;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(e.what(), failure) << next << " from " << current;
        }
        // Nothing is written, so poses are checked for finiteness before any of them is stored.
        EXPECT_EQ(solidwatchtest::writesOf(clip.store->calls()), std::vector<std::string>{}) << current;
        EXPECT_EQ(clip.t->getScale(), kept);
        // Frames 0 and 9 are the tracked range ends, and 20 is the keyframe outside the camera's
        // moves; all three must be unchanged.
        EXPECT_EQ((std::vector<glm::mat4>{clip.t->modelMat(0), clip.t->modelMat(9), clip.t->modelMat(20)}), before)
            << next << " from " << current;
    }
}

// A unit cube about 10 units away over 20 tracked frames, seen with a static 1000 px, and pins on
// keyframe 0.
struct StaticTrack : Clip {
    // The default member initialiser runs before the constructor body, so t exists when the body
    // uses it.
    std::unique_ptr<wn::detail::SolidWatchImpl> t = tracker();

    StaticTrack()
    {
        // STATIC mode is required, because recalculateModelForNewFocalLength refuses other modes
        // with a contract error.
        t->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
        for (int frame = 0; frame < 20; ++frame) {
            t->updateModelMatUnchecked(frame,
                                       pose({0.2f, 1, 0.3f}, 3.0f * frame, {0.05f * frame - 0.5f, 0.2f, -10.0f}));
        }
        // Keyframe 0 reuses its own result pose, so adding pins there does not change what frame 0
        // shows.
        t->setKeyframe(0, t->modelMat(0));
        // Pins sit around the projected geometry origin of frame 0, offset by at most 35 px.
        // EXPECT_TRUE reports a failed addPin without stopping construction.
        const glm::vec2 centre = project(t->projectionMat(0), t->viewMat(0), t->modelMat(0), glm::vec3(0.0f));
        for (glm::vec2 offset : {glm::vec2(0, 0), glm::vec2(25, 20), glm::vec2(-30, -10), glm::vec2(5, -35)}) {
            EXPECT_TRUE(t->addPin(0, centre + offset));
        }
        // Clears the setup's calls, so each test sees only its own store traffic.
        store->clearCalls();
    }

    // Where each frame shows each pin's surface point.
    std::vector<glm::vec2> pinsShown() const
    {
        // 20 frames times 4 pins gives the 80 points the re-posing test expects.
        std::vector<glm::vec2> shown;
        for (int frame = 0; frame < 20; ++frame) {
            for (wn::ProjectedPin const& pin : t->projectedPins(frame)) {
                shown.push_back(pin.surfacePoint());
            }
        }
        return shown;
    }
};

// Equal old and new values only read the mode. An empty track additionally reads trackframes() and
// writes nothing, and its focal length stays at 1000.
TEST(TrackerNewFocalLength, EqualValuesOrNoTrackWriteNothing)
{
    StaticTrack track;
    track.t->recalculateModelForNewFocalLength(1000.0f, 1000.0f, true, 0);
    EXPECT_EQ(track.store->calls(), std::vector<std::string>{"focalLengthMode()"});

    Clip clip;
    const auto empty = clip.tracker();
    empty->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
    clip.store->clearCalls();
    empty->recalculateModelForNewFocalLength(1000.0f, 1200.0f, true, 0);
    EXPECT_EQ(clip.store->calls(), (std::vector<std::string>{"focalLengthMode()", "trackframes()"}));
    EXPECT_FLOAT_EQ(empty->getFocalLength(0), 1000.0f);
}

TEST(TrackerNewFocalLength, RePosedFramesShowThePinsWhereTheOldFocalLengthDid)
{
    StaticTrack track;
    const std::vector<glm::vec2> before = track.pinsShown();
    ASSERT_EQ(before.size(), 80u);
    // Going from 1000 to 1200 px re-poses every tracked frame so its pins project about where they
    // did before.
    track.t->recalculateModelForNewFocalLength(1000.0f, 1200.0f, true, 0);
    EXPECT_EQ(track.t->getFocalLength(0), 1200.0f);
    const std::vector<glm::vec2> after = track.pinsShown();
    float total = 0.0f;
    for (std::size_t i = 0; i < after.size(); ++i) {
        total += glm::distance(after[i], before[i]);
    }
    // The bound is on the mean shift over all 80 points, so a single point may move more than 1
    // px.
    EXPECT_LT(total / float(after.size()), 1.0f);
    // A longer lens shows the same picture from farther away.
    EXPECT_LT(track.t->modelMat(7)[3].z, -11.0f);
}

// Passing false with frame 5 leaves that frame out. Its pose stays, no setModelMatAt(5) reaches
// the store, and its neighbour 6 is still re-posed.
TEST(TrackerNewFocalLength, TheLeftOutFrameKeepsItsPose)
{
    StaticTrack track;
    const glm::mat4 kept = track.t->modelMat(5);
    const glm::mat4 other = track.t->modelMat(6);
    track.t->recalculateModelForNewFocalLength(1000.0f, 1200.0f, false, 5);
    EXPECT_EQ(track.t->modelMat(5), kept);
    EXPECT_NE(track.t->modelMat(6), other);
    EXPECT_EQ(std::count(track.store->calls().begin(), track.store->calls().end(), "setModelMatAt(5)"), 0);
}

} // namespace
