// Pins on the rigid tracker: placing and editing them, reading them and surface points, and the pose
// solve against a cube at a known pose.
#include "TrackerFixture.h"

#include "../support/StandInTracker.h"
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>
#include <testsupport/MatrixDifference.h>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace {

using solidwatchtest::Clip;
using solidwatchtest::pose;
using solidwatchtest::project;
using wn::FocalLengthMode;

constexpr int KEY = 10;

// A unit cube at a known pose on keyframe KEY, which starts 5 degrees and 5 % off; pins are placed
// on visible faces under the starting pose and moved to their true projections.
struct CubeKeyframe : Clip {
    // The pose whose projections the pins are moved to; each solve is checked against it.
    glm::mat4 truth;
    // The keyframe's pose before any solve, which the pins are first placed under.
    glm::mat4 start;
    // A tracker over the clip's recording store, with `start` set on keyframe KEY.
    std::unique_ptr<wn::detail::SolidWatchImpl> t;

    explicit CubeKeyframe(glm::vec3 const& translation = {0.2f, -0.1f, -4.0f})
    {
        truth = pose({0.3f, 1.0f, 0.2f}, 35.0f, translation);
        // The translation is scaled by 1.05 (z of -4.0 becomes -4.2), and `glm::mat3(truth)` keeps
        // only the rotation. The extra 5 degree turn is multiplied on the right, so it acts in the
        // cube's own frame before the true rotation.
        start = glm::translate(glm::mat4(1.0f), 1.05f * translation) * glm::mat4(glm::mat3(truth)) *
            glm::rotate(glm::mat4(1.0f), glm::radians(5.0f), glm::normalize(glm::vec3(1, -0.5f, 0.3f)));
        t = tracker();
        t->setKeyframe(KEY, start);
    }

    // Points on the cube's faces that face the camera under the starting pose, spread over the faces.
    std::vector<glm::vec3> visiblePoints() const
    {
        // Four points for each face that passes the visibility test, in face order.
        std::vector<std::vector<glm::vec3>> byFace;
        // The six faces of the unit cube: each axis with sides -1 and +1.
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                glm::vec3 normal(0.0f);
                normal[axis] = side;
                const glm::vec3 centre = 0.5f * normal;
                // A point takes w = 1 and so gets the translation; the normal takes w = 0 and is
                // only rotated.
                const glm::vec3 inCamera(start * glm::vec4(centre, 1.0f));
                const glm::vec3 normalInCamera(start * glm::vec4(normal, 0.0f));
                // A face is kept only when its normal points back toward the origin by more than
                // 0.05. This drops faces seen from behind or nearly edge-on.
                if (glm::dot(normalInCamera, -inCamera) <= 0.05f) {
                    continue;
                }
                std::vector<glm::vec3> points;
                // The four offsets fall in different quadrants of the face and stay within 0.35 of
                // its centre, inside the face's half-width of 0.5.
                for (glm::vec2 const& uv : {glm::vec2(0.35f, 0.3f), glm::vec2(-0.3f, -0.35f), glm::vec2(0.3f, -0.3f),
                                            glm::vec2(-0.35f, 0.35f)}) {
                    glm::vec3 p = centre;
                    // The two axes other than the normal's, taken cyclically; for the z face, u
                    // goes to x and v goes to y.
                    p[(axis + 1) % 3] = uv.x;
                    p[(axis + 2) % 3] = uv.y;
                    points.push_back(p);
                }
                byFace.push_back(points);
            }
        }
        std::vector<glm::vec3> spread;
        // Interleaved so that the first N points cover every kept face before any face repeats.
        // With three kept faces, 6 pins take points 0 and 1 of each face.
        for (std::size_t k = 0; k < 4; ++k) {
            for (auto const& face : byFace) {
                spread.push_back(face[k]);
            }
        }
        return spread;
    }

    // Pins `count` visible points where the starting pose shows them, then moves each to where the
    // true pose and `trueProjection` show it.
    void pinVisiblePoints(std::size_t count, glm::mat4 const& trueProjection)
    {
        const std::vector<glm::vec3> points = visiblePoints();
        // A fatal assertion in a void helper only leaves the helper; the failure is still recorded
        // for the calling test.
        ASSERT_GE(points.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Where the tracker currently draws the point, using its own projection and the
            // starting pose, so that the pick lands on it.
            const glm::vec2 shown = project(t->projectionMat(KEY), camera.defaultView, start, points[i]);
            const std::optional<wn::Pin> pin = t->addPin(KEY, shown);
            ASSERT_TRUE(pin) << i;
            // The pin's surface point is turned back into a cube-space point; being within 1e-3 of
            // the target shows that the pick hit the intended face.
            const glm::vec3 picked = *wn::geo::getSurfacePoint(t->geo(), pin->surfacePoint());
            ASSERT_LT(glm::distance(picked, points[i]), 1e-3f) << "pin " << i << " hit another face";
            // The pin just added is the last one. It is moved to the true projection under
            // `trueProjection`, which can differ from the tracker's own projection (1000 px
            // against 1250 px in the focal tests).
            t->movePin(KEY, t->pinsCount() - 1, project(trueProjection, camera.defaultView, truth, picked));
        }
    }

    // The largest distance on the keyframe between a pin and the projection of its surface point.
    float largestPinError() const
    {
        // Starts at zero, so a keyframe with no enabled pins reports 0.
        float largest = 0.0f;
        for (wn::ProjectedPin const& pin : t->projectedPins(KEY)) {
            // Disabled pins do not count: the solve ignores them, so they can stay far off.
            if (pin.enabled()) {
                largest = std::max(largest, glm::distance(pin.imgPos(), pin.surfacePoint()));
            }
        }
        return largest;
    }
};

TEST(TrackerPinSolve, BringsEveryPinOntoItsImagePositionAndRecoversThePose)
{
    CubeKeyframe scene;
    scene.pinVisiblePoints(6, scene.camera.defaultProjection);
    // Checks that the starting pose really is off, so that the later checks cannot pass without a
    // solve.
    ASSERT_GT(scene.largestPinError(), 5.0f) << "the starting pose is visibly off";
    scene.t->solveForCurrentPins(KEY, false);
    EXPECT_LT(scene.largestPinError(), 0.01f);
    // The whole model matrix is compared, rotation and translation, to within 1e-4 per entry.
    EXPECT_LT(testsupport::maxAbsDifference(scene.t->modelMat(KEY), scene.truth), 1e-4f);
}

TEST(TrackerPinSolve, SkipsDisabledPinsAndPinsTheGeometryNoLongerHas)
{
    CubeKeyframe scene;
    // A second mesh in front of the cube's +z face, picked first: its points come after the cube's.
    wn::geo::Geo withPanel = scene.geo.geometry;
    wn::geo::Mesh panel = wn::geo::createPlaneMesh(1, 1, 0.3f, 0.3f);
    for (auto p = panel.pBegin(); p != panel.pEnd(); ++p) {
        // The plane is moved to z = 0.7, which is 0.2 in front of the cube's +z face at 0.5.
        p->z += 0.7f;
    }
    withPanel.addMesh(panel);
    scene.geo.setGeo(withPanel, 2);
    // The panel's centre as the starting pose draws it, so that the pick meets the panel before
    // the cube.
    const glm::vec2 panelCentre =
        project(scene.t->projectionMat(KEY), scene.camera.defaultView, scene.start, {0, 0, 0.7f});
    ASSERT_TRUE(scene.t->addPin(KEY, panelCentre));
    // The cube's six faces have four points each, 24 in all, so ids from 24 up belong to the
    // panel.
    ASSERT_GE(scene.t->pin(KEY, 0)->surfacePoint().pointIds.x, 24u) << "the pin sits on the panel";
    // Sent far off, so that any solve still using this pin would miss the pose.
    scene.t->movePin(KEY, 0, {5, 5});

    // Six cube pins follow at indices 1 to 6.
    scene.pinVisiblePoints(6, scene.camera.defaultProjection);
    ASSERT_TRUE(scene.t->addPin(KEY, {960, 540}));
    // Pin 7 is moved to a far corner and disabled, so the solve has to skip it.
    scene.t->movePin(KEY, 7, {1900, 20});
    scene.t->pinEnable(KEY, 7, false);

    // The plain cube again. Pin 0's surface point names ids that this geometry no longer has.
    scene.geo.setGeo(wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f), 3); // without the panel
    EXPECT_FALSE(scene.t->pin(KEY, 0));
    // Pins 1 to 7 remain, including the disabled pin 7; the panel's pin gives no entry.
    EXPECT_EQ(scene.t->projectedPins(KEY).size(), 7u) << "no entry for the panel's pin";
    scene.t->solveForCurrentPins(KEY, false);
    EXPECT_LT(scene.largestPinError(), 0.01f);
    EXPECT_LT(testsupport::maxAbsDifference(scene.t->modelMat(KEY), scene.truth), 1e-4f);
}

TEST(TrackerPinSolve, EstimatesTheStaticFocalLengthFromFourPinsOrMore)
{
    // The cube close enough to fill the frame, seen with 1000 px; the tracker starts from 1250 px.
    const glm::mat4 trueProjection = solidwatchtest::cameraProjection(1000.0f);
    // Three pins fall below the four needed for a focal estimate; four and eight do not.
    for (std::size_t pins : {3u, 4u, 8u}) {
        SCOPED_TRACE(pins);
        // Closer than the default -4 to fill the frame, as the comment above says.
        CubeKeyframe scene({0.05f, 0.0f, -1.9f});
        scene.t->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
        // Starts 25 % above the true 1000 px.
        scene.t->setStaticFocalLength(1250.0f);
        scene.pinVisiblePoints(pins, trueProjection);
        scene.t->solveForCurrentPins(KEY, true);
        if (pins < 4) {
            // With three pins the focal length stays at exactly 1250, while the pose is still
            // solved and moves away from `start`.
            EXPECT_EQ(scene.t->getFocalLength(KEY), 1250.0f) << "too few pins: the pose alone";
            EXPECT_GT(testsupport::maxAbsDifference(scene.t->modelMat(KEY), scene.start), 1e-3f);
        } else {
            // Within 10 px, that is 1 % of the true focal length.
            EXPECT_NEAR(scene.t->getFocalLength(KEY), 1000.0f, 10.0f);
            EXPECT_LT(scene.largestPinError(), 0.5f);
        }
    }
}

TEST(TrackerPinSolve, EstimatesTheZoomFocalLengthOfTheKeyframeAlone)
{
    CubeKeyframe scene({0.05f, 0.0f, -1.9f});
    scene.t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    scene.t->setZoomFocalLength(KEY, 1250.0f);
    scene.pinVisiblePoints(8, solidwatchtest::cameraProjection(1000.0f));
    // Cleared so that only the solve's own writes are seen.
    scene.store->clearCalls();
    scene.t->solveForCurrentPins(KEY, true);
    EXPECT_NEAR(scene.t->getFocalLength(KEY), 1000.0f, 10.0f);
    const auto writes = solidwatchtest::writesOf(scene.store->calls());
    // Exactly two writes, both for frame 10: no other frame's pose or focal length changes. The
    // focal value after the comma is not checked.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "setModelMatAt(10)");
    EXPECT_EQ(writes[1].rfind("setZoomFocalLengthAt(10, ", 0), 0u);
}

TEST(TrackerPins, AMissAddsNothingAndAHitKeysTheFrameWithThePoseItShows)
{
    Clip clip;
    const auto t = clip.tracker();
    // Poses on frames 0 and 10 without making either a keyframe.
    t->updateModelMatUnchecked(0, pose({0, 1, 0}, 0, {0, 0, -5}));
    t->updateModelMatUnchecked(10, pose({0, 1, 0}, 20, {0.5f, 0, -5}));
    clip.store->clearCalls();
    // The top-left corner misses the cube near the image centre. A miss adds no pin, adds no key
    // and writes nothing to the store.
    EXPECT_FALSE(t->addPin(5, {10, 10}));
    EXPECT_EQ(t->pinsCount(), 0u);
    EXPECT_FALSE(t->isKeyAt(5));
    EXPECT_EQ(solidwatchtest::writesOf(clip.store->calls()), std::vector<std::string>{});

    // Read before the pin is added, so that the equality check below shows the key keeps the shown
    // pose exactly.
    const glm::mat4 shown = t->modelMat(5); // between the two stored poses
    const std::optional<wn::Pin> pin = t->addPin(5, {990, 530});
    ASSERT_TRUE(pin);
    EXPECT_TRUE(t->isKeyAt(5));
    EXPECT_EQ(t->modelMat(5), shown);
    // The stored pin carries the clicked position, the picked surface point and the enabled flag
    // set.
    EXPECT_EQ(*t->pin(5, 0), wn::Pin({990, 530}, pin->surfacePoint(), true));
    EXPECT_FALSE(t->pin(5, 1)) << "no pin 1";
}

TEST(TrackerPins, PickingCullsBackFacesUnlessTheStateTurnsCullingOff)
{
    Clip clip;
    clip.geo.setGeo(wn::geo::createPlaneGeo(1, 1, 2.0f, 2.0f), 2);
    // Turned 180 degrees about y, so that the camera sees the plane's back.
    const glm::mat4 facingAway = pose({0, 1, 0}, 180, {0, 0, -5});
    // With an empty store pointer the tracker keeps results in a store of its own.
    const auto t = clip.trackerOver(nullptr);
    t->updateModelMatUnchecked(0, facingAway);
    // The pick returns nothing while back faces are culled.
    EXPECT_FALSE(t->getSurfacePoint(0, {960, 540}));
    t->updateModelMatUnchecked(0, pose({0, 1, 0}, 0, {0, 0, -5}));
    EXPECT_TRUE(t->getSurfacePoint(0, {960, 540})) << "the plane's front is hit";

    enginetest::StandInTracker standIn;
    standIn.backFaceCulling = false;
    // A state with back-face culling off is loaded through serialization; the load reports
    // success.
    ASSERT_TRUE(t->deserialize(wn::utils::serializeToString(standIn)));
    // The pose is set again after the state is loaded.
    t->updateModelMatUnchecked(0, facingAway);
    EXPECT_TRUE(t->getSurfacePoint(0, {960, 540}));
    EXPECT_TRUE(t->addPin(0, {960, 540}));
}

TEST(TrackerPins, TogglingDisablesAllUnlessAllAreDisabled)
{
    Clip clip;
    const auto t = clip.tracker();
    t->setKeyframe(0, pose({0, 1, 0}, 30, {0, 0, -5}));
    for (glm::vec2 p : {glm::vec2(960, 540), glm::vec2(980, 560), glm::vec2(940, 520)}) {
        ASSERT_TRUE(t->addPin(0, p));
    }
    // Pins 0 and 2 are disabled and pin 1 stays enabled.
    t->pinEnable(0, 0, false);
    t->pinEnable(0, 2, false);
    const auto enabled = [&] {
        std::vector<bool> flags;
        for (std::size_t i = 0; i < 3; ++i) {
            flags.push_back(t->pin(0, i)->enabled());
        }
        return flags;
    };
    // With any pin enabled, a toggle disables all of them; with all disabled, the next toggle
    // enables all.
    t->togglePins(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    t->togglePins(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    // With an index list, only the listed pins are toggled: pin 2 goes from enabled to disabled.
    t->togglePins(0, {2});
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    // Only a pin index is passed here, no frame. Pin 2 moves down to index 1.
    t->removePin(1);
    EXPECT_EQ(t->pinsCount(), 2u);
    EXPECT_FALSE(t->pin(0, 1)->enabled()) << "the last pin moved down";
    EXPECT_FALSE(t->pin(0, 2)) << "index 2 names no pin";
}

TEST(TrackerPins, FixingSpringingAndUpdatingUseTheKeyframesOwnProjection)
{
    Clip clip;
    const auto t = clip.tracker();
    const glm::mat4 first = pose({0, 1, 0}, 30, {0, 0, -5});
    t->setKeyframe(KEY, first);
    // A different pose next door, so that using the wrong frame's pose or projection would show up
    // as a large error.
    t->updateModelMatUnchecked(KEY + 1, pose({0, 1, 0}, 60, {1, 0, -8})); // another pose next door
    ASSERT_TRUE(t->addPin(KEY, {960, 540}));
    ASSERT_TRUE(t->addPin(KEY, {1000, 560}));
    t->springPinsBack(KEY); // both follow their surface points again
    const glm::vec3 point1 = *wn::geo::getSurfacePoint(t->geo(), t->pin(KEY, 1)->surfacePoint());
    // KEY's own projection, view and pose.
    const glm::vec2 shownFirst = project(t->projectionMat(KEY), t->viewMat(KEY), first, point1);
    EXPECT_LT(glm::distance(t->pin(KEY, 1)->imgPos(), shownFirst), 1e-3f);

    t->movePin(KEY, 0, {900, 500});
    t->fixatePins(KEY); // pin 1 stays where it is drawn, pin 0 keeps its own position
    const glm::mat4 second = pose({0, 1, 0}, 10, {0.3f, 0, -6});
    // The pose changes while fixed pins keep their image positions.
    t->updateModelMat(KEY, second);
    EXPECT_EQ(t->pin(KEY, 0)->imgPos(), glm::vec2(900, 500));
    EXPECT_LT(glm::distance(t->pin(KEY, 1)->imgPos(), shownFirst), 1e-3f);

    // Both pins are moved onto their projections under the new pose, including pin 0, which had
    // been moved by hand.
    t->updateImgPoses(KEY); // both move to where the new pose shows them
    const glm::vec3 point0 = *wn::geo::getSurfacePoint(t->geo(), t->pin(KEY, 0)->surfacePoint());
    EXPECT_LT(glm::distance(t->pin(KEY, 0)->imgPos(), project(t->projectionMat(KEY), t->viewMat(KEY), second, point0)),
              1e-3f);
    EXPECT_LT(glm::distance(t->pin(KEY, 1)->imgPos(), project(t->projectionMat(KEY), t->viewMat(KEY), second, point1)),
              1e-3f);
}

TEST(TrackerPins, ProjectedPinsPairOwnPositionsWithProjections)
{
    Clip clip;
    const auto t = clip.tracker();
    // With no keyframe and no pins, no entries are returned.
    EXPECT_TRUE(t->projectedPins(0).empty());
    const glm::mat4 model = pose({1, 1, 0}, 25, {0, 0, -5});
    t->setKeyframe(0, model);
    ASSERT_TRUE(t->addPin(0, {960, 540}));
    ASSERT_TRUE(t->addPin(0, {1000, 500}));
    t->movePin(0, 1, {700, 300});
    t->pinEnable(0, 0, false);

    const std::vector<wn::ProjectedPin> pins = t->projectedPins(0);
    ASSERT_EQ(pins.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const glm::vec3 q = *wn::geo::getSurfacePoint(t->geo(), t->pin(0, i)->surfacePoint());
        // `objectPoint` is the pin's point in cube space and matches the surface lookup exactly.
        EXPECT_EQ(pins[i].objectPoint(), q);
        // `surfacePoint` here is the 2D projection of that point, not the barycentric surface
        // point.
        EXPECT_LT(glm::distance(pins[i].surfacePoint(), project(t->projectionMat(0), t->viewMat(0), model, q)), 1e-3f);
    }
    EXPECT_FALSE(pins[0].enabled());
    EXPECT_EQ(pins[1].imgPos(), glm::vec2(700, 300));
    // Pin 0 keeps the position it was added at, even though it is disabled.
    EXPECT_LT(glm::distance(pins[0].imgPos(), glm::vec2(960, 540)), 1e-3f);

    // On a frame where the pins have no data they sit on their projections, enabled.
    t->updateModelMatUnchecked(4, pose({1, 1, 0}, 35, {0, 0, -5}));
    for (wn::ProjectedPin const& pin : t->projectedPins(4)) {
        // Equality is exact: on such frames the position is the projection itself.
        EXPECT_EQ(pin.imgPos(), pin.surfacePoint());
        EXPECT_TRUE(pin.enabled());
    }
}

TEST(TrackerSurfacePoints, PointsAndFramesFollowTheModelOfTheFrame)
{
    Clip clip;
    const auto t = clip.tracker();
    const glm::mat4 model = pose({0.2f, 1, 0.4f}, 40, {1, -2, -6});
    t->updateModelMatUnchecked(3, model);
    // Three corners of the cube's +z face: its grid is the one of four points with z = 0.5.
    wn::geo::Geo const& cube = t->geo();
    unsigned first = 0;
    // Steps over four-point face grids until it finds one whose four points all have z = 0.5.
    while (!(cube.point(first).z == 0.5f && cube.point(first + 1).z == 0.5f && cube.point(first + 2).z == 0.5f &&
             cube.point(first + 3).z == 0.5f)) {
        first += 4;
    }
    // Barycentric weights 0.2, 0.3 and 0.5 sum to 1, so the point lies inside the triangle of the
    // first three corners.
    const wn::geo::SurfacePoint sp{glm::vec3(0.2f, 0.3f, 0.5f), glm::uvec3(first, first + 1, first + 2)};
    const glm::vec3 p = 0.2f * cube.point(first) + 0.3f * cube.point(first + 1) + 0.5f * cube.point(first + 2);

    const glm::vec3 world(model * glm::vec4(p, 1.0f));
    EXPECT_LT(glm::distance(*t->getPointFromSurface(3, sp), world), 1e-5f);
    const glm::mat4 modelOriented = *t->getModelOrientedPointFromSurface(3, sp);
    // The model-oriented frame takes the model's rotation exactly and is placed at the world
    // point.
    EXPECT_EQ(glm::mat3(modelOriented), glm::mat3(model));
    EXPECT_LT(glm::distance(glm::vec3(modelOriented[3]), world), 1e-5f);
    const glm::mat4 normalBased = *t->getNormalBaseOrientedPointFromSurface(3, sp);
    const std::optional<glm::mat3> basis = wn::geo::getNormalOrientation(cube, sp);
    ASSERT_TRUE(basis);
    // The normal-based frame is the model rotation times the face's normal basis.
    EXPECT_LT(testsupport::maxAbsDifference(glm::mat4(glm::mat3(normalBased)), glm::mat4(glm::mat3(model) * *basis)),
              1e-5f);
    // An absolute dot product within 1e-5 of 1 makes the third axis parallel to the world-space
    // face normal, whichever way it points.
    EXPECT_LT(std::abs(glm::dot(glm::vec3(normalBased[2]), glm::vec3(model * glm::vec4(0, 0, 1, 0)))), 1.0f + 1e-5f);
    EXPECT_GT(std::abs(glm::dot(glm::vec3(normalBased[2]), glm::vec3(model * glm::vec4(0, 0, 1, 0)))), 1.0f - 1e-5f)
        << "the third axis is the face normal";
    EXPECT_LT(glm::distance(glm::vec3(normalBased[3]), world), 1e-5f);

    // An id equal to `pointsCount()` is one past the last point, so all three lookups return
    // nothing.
    const wn::geo::SurfacePoint outside{glm::vec3(1, 0, 0), glm::uvec3(0, 1, unsigned(cube.pointsCount()))};
    EXPECT_FALSE(t->getPointFromSurface(3, outside));
    EXPECT_FALSE(t->getModelOrientedPointFromSurface(3, outside));
    EXPECT_FALSE(t->getNormalBaseOrientedPointFromSurface(3, outside));
    // Repeating one id gives a point whatever the weights, but the triangle has no area and so no
    // normal.
    const wn::geo::SurfacePoint degenerate{glm::vec3(1, 0, 0), glm::uvec3(first, first, first)};
    EXPECT_TRUE(t->getPointFromSurface(3, degenerate));
    EXPECT_FALSE(t->getNormalBaseOrientedPointFromSurface(3, degenerate)) << "a triangle without area";
}

} // namespace
