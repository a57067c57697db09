// The tracker's camera: the focal length of each mode in the projection, near and far fitted to the
// geometry, centring, and the surface mask beside it.
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <glm/matrix.hpp>

#include <cmath>

namespace {

using solidwatchtest::cameraProjection;
using solidwatchtest::Clip;
using solidwatchtest::pose;
using wn::FocalLengthMode;

// A store whose mode is none of the three.
struct StoreOfUnknownMode : enginetest::RecordingResultsStorage {
    FocalLengthMode focalLengthMode() const override { return static_cast<FocalLengthMode>(7); }
};

TEST(TrackerProjection, EachModePutsItsFocalLengthInTheCameraProjectionKeepingTheAspect)
{
    struct Case {
        FocalLengthMode mode;
        float focalLength; // of the mode at frame 5
    };
    for (Case const c :
         {Case{FocalLengthMode::CAMERA_FOCAL_LENGTH, 1100.0f}, Case{FocalLengthMode::STATIC_FOCAL_LENGTH, 1500.0f},
          Case{FocalLengthMode::ZOOM_FOCAL_LENGTH, 2000.0f}}) {
        SCOPED_TRACE(int(c.mode));
        Clip clip;
        clip.camera.defaultProjection = cameraProjection(1000.0f, 1.25f);
        clip.camera.projections[5] = cameraProjection(1100.0f, 1.25f);
        const auto t = clip.tracker();
        t->setFocalLengthMode(c.mode);
        t->setKeyframe(5, glm::mat4(1.0f));
        if (c.mode == FocalLengthMode::STATIC_FOCAL_LENGTH) {
            t->setStaticFocalLength(1500.0f);
        } else if (c.mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            t->setZoomFocalLength(5, 2000.0f);
        }
        EXPECT_EQ(t->getFocalLength(5), c.focalLength);
        glm::mat4 expected = clip.camera.projections[5];
        expected[0][0] = c.focalLength;
        expected[1][1] = c.focalLength * 1.25f;
        const glm::mat4 projection = t->projectionMat(5);
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(projection[col][row], expected[col][row], 1e-3f) << col << ", " << row;
            }
        }
    }

    Clip clip;
    const auto t = clip.trackerOver(std::make_shared<StoreOfUnknownMode>());
    EXPECT_EQ(t->getFocalLength(0), 0.0f) << "a mode the tracker does not know has no focal length";
    EXPECT_EQ(t->projectionMat(0)[0][0], 0.0f);
}

TEST(TrackerProjection, StaticAndZoomModesStartFromTheCameraAtFrameZeroWhateverTheFrame)
{
    for (FocalLengthMode mode : {FocalLengthMode::STATIC_FOCAL_LENGTH, FocalLengthMode::ZOOM_FOCAL_LENGTH}) {
        Clip clip;
        clip.camera.projections[0] = cameraProjection(1234.0f);
        clip.camera.projections[50] = cameraProjection(2500.0f);
        clip.camera.defaultProjection = cameraProjection(800.0f); // a zooming camera
        const auto t = clip.tracker();
        t->setFocalLengthMode(mode);
        for (int frame : {0, 50, 99}) {
            EXPECT_FLOAT_EQ(t->getFocalLength(frame), 1234.0f) << frame;
        }
        EXPECT_FLOAT_EQ(t->projectionMat(50)[0][0], 1234.0f);
    }
}

TEST(TrackerProjection, ModeValuesOutsideTheThreeChangeNothing)
{
    Clip clip;
    const auto t = clip.tracker();
    t->setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    t->setTrackFocalLength(true);
    clip.store->clearCalls();
    for (int value : {-1, 3, 100}) {
        t->setFocalLengthMode(static_cast<FocalLengthMode>(value));
    }
    EXPECT_EQ(clip.store->calls(), std::vector<std::string>{});
    EXPECT_EQ(t->focalLengthMode(), FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_TRUE(t->trackFocalLength());
}

// The two depth elements of a projection with these near and far planes.
std::pair<double, double> depthElements(double nearPlane, double farPlane)
{
    return {-(farPlane + nearPlane) / (farPlane - nearPlane), -2.0 * farPlane * nearPlane / (farPlane - nearPlane)};
}

TEST(TrackerProjection, AutomaticNearAndFarSpanFiveDecadesAroundTheGeometryDepth)
{
    struct Case {
        glm::vec3 cubeCentre;
        double nearPlane;
        double farPlane;
    };
    const double middle = std::sqrt(96.0); // the logarithmic middle of depths 8 and 12
    const Case cases[] = {
        {{0, 0, -10}, middle / std::pow(10.0, 2.5), middle * std::pow(10.0, 2.5)}, // about 0.03098 and 3098.4
        {{0, 0, 10}, 0.1, 10000.0}, // behind the camera: already five decades
    };
    for (Case const& c : cases) {
        Clip clip;
        clip.geo.setGeo(wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 4.0f), 2); // depth 4: z from -2 to 2
        // The camera looks down -z from (3, 0, 0), so the model's placement alone sets the depth.
        clip.camera.defaultView = glm::translate(glm::mat4(1.0f), glm::vec3(-3, 0, 0));
        const auto t = clip.tracker();
        t->setKeyframe(0, glm::translate(glm::mat4(1.0f), c.cubeCentre + glm::vec3(3, 0, 0)));
        EXPECT_EQ(t->projectionMat(0), clip.camera.defaultProjection) << "off by default";
        t->setAutomaticFarAndNear(true);
        const glm::mat4 projection = t->projectionMat(0);
        const auto [a, b] = depthElements(c.nearPlane, c.farPlane);
        EXPECT_NEAR(projection[2][2], a, std::abs(a) * 1e-6);
        EXPECT_NEAR(projection[3][2], b, std::abs(b) * 1e-5);
        EXPECT_NEAR(projection[3][2] / (projection[2][2] - 1.0), c.nearPlane, c.nearPlane * 1e-5);
        EXPECT_EQ(projection[0][0], clip.camera.defaultProjection[0][0]);
        EXPECT_EQ(projection[2][0], clip.camera.defaultProjection[2][0]);
    }
}

TEST(TrackerProjection, AGeometryWithoutPointsKeepsTheCameraNearAndFar)
{
    Clip clip;
    clip.geo.setGeo(wn::geo::Geo(), 2);
    const auto t = clip.tracker();
    t->setAutomaticFarAndNear(true);
    EXPECT_EQ(t->projectionMat(0), clip.camera.defaultProjection);
}

// Depth terms multiply far by near: a box so far away that the planes spread around it leave the float
// range keeps the camera's planes; one a little nearer still gets its own.
TEST(TrackerProjection, PlanesBeyondTheFloatRangeKeepTheCameraNearAndFar)
{
    Clip clip;
    const auto t = clip.tracker();
    t->setAutomaticFarAndNear(true);
    t->setKeyframe(0, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1e37f)));
    EXPECT_EQ(t->projectionMat(0), clip.camera.defaultProjection);
    t->updateModelMat(0, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1e15f)));
    const glm::mat4 projection = t->projectionMat(0);
    const auto [a, b] = depthElements(1e15 / std::pow(10.0, 2.5), 1e15 * std::pow(10.0, 2.5));
    EXPECT_NEAR(projection[2][2], a, std::abs(a) * 1e-6);
    EXPECT_NEAR(projection[3][2], b, std::abs(b) * 1e-5);
}

TEST(TrackerCentring, PutsTheScaledBoxOnTheCameraAxisFittingTheFrame)
{
    Clip clip;
    clip.camera.defaultView = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(0, 0, -4), glm::vec3(0, 1, 0));
    clip.geo.setGeo(wn::geo::createCubeGeo(1, 1, 1, 1.0f, 0.5f, 2.0f), 2);
    const auto t = clip.tracker();
    t->setScale(2.0f); // a box 2 x 1 x 4
    t->setKeyframe(7, pose({0, 1, 0}, 40, {0, 0, -5}));
    t->centerGeo(7);

    // In camera space the box is unrotated, centred on the axis, its near face at the depth where its
    // 2 : 1 front fills the width of the 1920 x 1080 frame (and so fits its height).
    const glm::mat4 modelView = clip.camera.defaultView * t->modelMat(7);
    const float depth = -1000.0f * 1.0f / 960.0f; // focal length times half width over half the frame
    const glm::vec3 frontCentre(modelView * glm::vec4(0, 0, 2, 1));
    EXPECT_NEAR(frontCentre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(frontCentre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(frontCentre.z, depth, 1e-4f);
    const glm::vec2 corner = solidwatchtest::project(clip.camera.defaultProjection, clip.camera.defaultView,
                                                     t->modelMat(7), glm::vec3(1, 0.5f, 2));
    EXPECT_NEAR(corner.x, 1920.0f, 0.01f);
    EXPECT_NEAR(corner.y, 540.0f + 480.0f, 0.01f);
}

TEST(TrackerSurfaceMask, EditsTheSetAloneAndKeepsItWhenIgnored)
{
    Clip clip;
    const auto t = clip.tracker();
    clip.store->clearCalls();
    t->setIgnoredFaces(wn::geo::FaceIdSet({1, 2, 3}));
    t->addIgnoredFaces(wn::geo::FaceIdSet({3, 4}));
    t->removeFacesFromIgnored(wn::geo::FaceIdSet({1, 9}));
    EXPECT_EQ(t->ignoredFaces().underlyingSet(), (wn::geo::FaceIdSet::Set{2, 3, 4}));
    t->setIgnoreSurfaceMask(true);
    EXPECT_TRUE(t->ignoreSurfaceMask());
    EXPECT_EQ(t->ignoredFacesCount(), 3u);
    t->clearSurfaceMask();
    EXPECT_EQ(t->ignoredFacesCount(), 0u);
    EXPECT_EQ(clip.store->calls(), std::vector<std::string>{});
}

} // namespace
