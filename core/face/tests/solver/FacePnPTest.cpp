// The face solve of one tracked frame and its inlier test: the keyframe it builds, the projection and
// arguments it returns, ground truth on the synthetic face (from a prediction of two earlier frames,
// with outliers, with a patch deformation), and inliers at their threshold.
#include "mw/solver/FacePnP.h"

#include "FaceScenes.h"
#include "face_testing/TrackedSyntheticFace.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/SolverFaceModelI.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <random>
#include <stdexcept>
#include <vector>

namespace mw::solver {
namespace {

using namespace testing;

// One rigidity value serves both the tracked face model and the three rigidity arguments that
// solve passes to solveFacePnP.
constexpr float RIGIDITY = 1e-3f;

// The tracker's face model over the synthetic face: its expression model on the neutral face.
class TrackedFace : public face_testing::TrackedSyntheticFace {
public:
    // Builds the tracker's models over the given synthetic face with RIGIDITY, so the model and
    // the solve share the same value.
    explicit TrackedFace(face_testing::SyntheticFace const& face) : TrackedSyntheticFace(face, RIGIDITY) {}
};

class FrameSolve : public ::testing::Test {
protected:
    FrameSolve() : tracked(face)
    {
        // The truth is turned 4°, 15° and −2° about x, y and z, and sits DISTANCE (60 cm) in front
        // of the camera with a small sideways shift.
        truth.angles = {radians(4.0), radians(15.0), radians(-2.0)};
        truth.translation = {1.0, -0.5, -DISTANCE};
        expression = face.knownExpressionArgs(3);
        // Two earlier frames whose continuation lands near, not on, the truth.
        for (const double share : {0.5, 0.8}) {
            // Each earlier frame holds the truth's global arguments scaled by 0.5 or 0.8; for
            // example, an argument of 0.4 becomes 0.2 and then 0.32.
            model::GlobalArgs earlier = expression;
            for (double& a : earlier) {
                a *= share;
            }
            // Each earlier frame gets as many patch arguments as the tracked patch model has, so
            // its layout matches the solve's arguments.
            previous.emplace_back(earlier, tracked.patchModel().argsCount());
        }
        // 80 surface points from the fixed seed 17, so every run pins the same places on the face.
        points = face.surfacePoints(80, 17);
    }

    cn::scene::Mvp camera(Pose const& pose) const
    {
        // The face sits at the pose, seen with a 1500-pixel focal length on a 1280x720 image; only
        // the model matrix depends on the pose.
        cn::scene::Mvp mvp =
            face_testing::faceCamera(face_testing::poseMatrix(pose.angles, pose.translation), 1500.0f, WIDTH, HEIGHT);
        // The view is replaced by a camera turned 0.05 rad about y and moved, so the solve cannot
        // rely on a camera at the origin; this view is the same for every pose.
        mvp.view = face_testing::poseMatrix({0.0, 0.05, 0.0}, {0.5, 0.0, 1.0});
        // viewInverse is recomputed because the view changed; otherwise the two would describe
        // different cameras.
        mvp.viewInverse = glm::inverse(mvp.view);
        return mvp;
    }

    // The pixels of the truth, with patch deformation when `patchArgs` are given.
    std::vector<glm::vec2> truePixels(std::vector<double> const& patchArgs = {}) const
    {
        const cn::scene::Mvp mvp = camera(truth);
        std::vector<glm::vec2> pixels;
        for (wn::geo::SurfacePoint const& point : points) {
            // Uses the all-zero identity (neutral) with the fixture's expression, the same face
            // the solve is asked to recover.
            glm::dvec3 p = face.deformedPoint(point, neutral, expression);
            if (!patchArgs.empty()) {
                p += tracked.patches.offset(point, patchArgs);
            }
            pixels.emplace_back(face_testing::projectToPixels(mvp, p));
        }
        return pixels;
    }

    FacePnPSolution solve(std::vector<glm::vec2> const& pixels, bool refine, bool staticFocalLength = false) const
    {
        // Starts from the truth turned 5° on every axis and moved 5% farther away (z from −60 to
        // −63). The same RIGIDITY goes in all three rigidity slots, and `points` and `pixels` must
        // pair up by index.
        return solveFacePnP(tracked.mods(), tracked.patchModel(), tracked.modelGeometry(), tracked.options(), previous,
                            RIGIDITY, RIGIDITY, RIGIDITY, camera(offsetPose(truth, radians(5.0), 0.05)), {1280u, 720u},
                            {}, false, false, {}, staticFocalLength, points, pixels, {}, refine,
                            model::DEFAULT_PATCH_MODEL_PARAMETERS);
    }

    // The mean distance of the solved face's points from the pixels, patch deformation included.
    double misfit(FacePnPSolution const& solution, std::vector<glm::vec2> const& pixels) const
    {
        const cn::scene::Mvp mvp = camera(truth);
        // camera() always sets the same view, so the truth camera's view is the one the solve was
        // given; the projection and model come from the solution.
        const glm::dmat4 m = glm::dmat4(solution.projection) * glm::dmat4(mvp.view) * glm::dmat4(solution.model);
        double sum = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const glm::dvec3 p = face.deformedPoint(points[i], neutral, solution.args.global()) +
                tracked.patches.offset(points[i], solution.args.patch());
            const glm::dvec4 clip = m * glm::dvec4(p, 1.0);
            // Divides by w and measures each point against its pixel; the mean over all 80 points
            // is returned.
            sum += glm::distance(glm::dvec2(clip) / clip.w, glm::dvec2(pixels[i]));
        }
        return sum / static_cast<double>(points.size());
    }

    const face_testing::SyntheticFace face;
    TrackedFace tracked;
    Pose truth;
    const model::GlobalArgs neutral = model::GlobalArgs(face.knownIdentityArgs().size(), 0.0);
    model::GlobalArgs expression;
    std::vector<model::FaceModelArgs> previous;
    std::vector<wn::geo::SurfacePoint> points;
};

TEST_F(FrameSolve, PoseAndExpressionOfAFramePredictedFromTwoEarlierOnes)
{
    const std::vector<glm::vec2> pixels = truePixels();
    const FacePnPSolution solution = solve(pixels, false);
    // Without static focal-length estimation the projection comes back unchanged; the start camera
    // and the truth camera differ only in their model matrix, so their projections are equal.
    EXPECT_EQ(solution.projection, camera(truth).projection);
    ASSERT_EQ(solution.args.globalArgsCount(), expression.size());
    // With refinement off, every patch argument stays zero.
    EXPECT_EQ(solution.args.patch().toVector(), std::vector<double>(tracked.patchModel().argsCount(), 0.0));
    for (std::size_t i = 0; i < expression.size(); ++i) {
        EXPECT_NEAR(solution.args[i], expression[i], 0.02) << i;
    }
    const auto [angles, translation] = wn::math::toEulerAnglesAndTranslation(solution.model);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(degrees(angles[a]), degrees(truth.angles[a]), 0.1) << a;
    }
    // The translation must be within 0.3% of 60 cm, which is 0.18 cm.
    EXPECT_LE(glm::distance(glm::dvec3(translation), truth.translation), 0.003 * DISTANCE);
    EXPECT_LE(misfit(solution, pixels), 0.1);
}

TEST_F(FrameSolve, MovedMatchesAreNoInliers)
{
    std::vector<glm::vec2> pixels = truePixels();
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Every eighth match from index 3 (3, 11, 19, …), 10 of the 80, is moved; a shift of 12
        // and −16 is 20 pixels long, since 12² + 16² = 400.
        if (i % 8 == 3) {
            pixels[i] += glm::vec2(12.0f, -16.0f); // 20 pixels away
        } else {
            expected.push_back(i);
        }
    }
    const FacePnPSolution solution = solve(pixels, false);
    const cn::scene::Mvp mvp = camera(truth);
    const glm::mat4 transform = solution.projection * mvp.view * solution.model;
    // The moved matches lie 20 pixels off, well past the 5-pixel threshold, so they stay out even
    // if the solution is slightly inexact; all the others must pass.
    EXPECT_EQ(findInliers(tracked, solution.args, transform, points, pixels, 5.0), expected);
}

TEST_F(FrameSolve, PatchRefinementTakesUpAPatchDeformation)
{
    const std::vector<double> patchTruth =
        tracked.patches.uniformArgs({0.0, 0.0, 0.0}, {0.6, 0.0, 0.0}, {0.0, 0.4, 0.0});
    const std::vector<glm::vec2> pixels = truePixels(patchTruth);
    // The solve without refinement cannot take up the patch deformation; its misfit must exceed
    // half a pixel, and refinement must at least halve it.
    const double without = misfit(solve(pixels, false), pixels);
    const FacePnPSolution refined = solve(pixels, true);
    EXPECT_LT(misfit(refined, pixels), 0.5 * without);
    EXPECT_GT(without, 0.5);
}

TEST_F(FrameSolve, StaticFocalLengthSetsTheProjection)
{
    const std::vector<glm::vec2> pixels = truePixels();
    // The third flag lets the solve change the focal length; the true 1500 is also the start
    // camera's value.
    const FacePnPSolution solution = solve(pixels, false, true);
    const glm::mat4 start = camera(truth).projection;
    EXPECT_NE(solution.projection, start);
    // The ratio of the y and x focal entries stays as it started; only their common scale moves,
    // and it must stay within 2% (30 pixels) of 1500.
    EXPECT_FLOAT_EQ(solution.projection[1][1] / solution.projection[0][0], start[1][1] / start[0][0]);
    EXPECT_NEAR(solution.projection[0][0], 1500.0f, 0.02f * 1500.0f);
}

TEST(FrameKeyFrame, CarriesTheCameraAndThePoseOfItsModelMatrix)
{
    const face_testing::SyntheticFace face({4, 4, 4, 0, 3, 2, 1});
    // Three surface points but only two pixels: one matching is made per pixel, and the third
    // point goes unused.
    const std::vector<wn::geo::SurfacePoint> points = face.surfacePoints(3, 1);
    const std::vector<glm::vec2> pixels{{1.0f, 2.0f}, {3.0f, 4.0f}};
    cn::scene::Mvp mvp =
        face_testing::faceCamera(glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, -50.0f}), 1200.0f, WIDTH, HEIGHT);
    KeyFrameMatchings keyFrame = buildMatchings(mvp, {1280u, 720u}, pixels, points);
    // A model matrix that only translates gives a zero initial rotation and its translation
    // column.
    EXPECT_EQ(keyFrame.initialRotation, glm::vec3(0.0f));
    EXPECT_EQ(keyFrame.initialTranslation, glm::vec3(1.0f, 2.0f, -50.0f));
    // For the 1280x720 format the normalisation coefficient is the width, 1280.
    EXPECT_EQ(keyFrame.focalLengthNormCoef, 1280.0f);
    EXPECT_FALSE(keyFrame.focalLengthFixed);
    EXPECT_EQ(keyFrame.mvp.projection, mvp.projection);
    ASSERT_EQ(keyFrame.matchings.size(), 2u); // one per image point
    EXPECT_EQ(keyFrame.matchings[1], (Matching{pixels[1], points[1]}));

    const glm::dvec3 angles(0.2, -0.3, 0.1);
    // With a rotated model matrix, the initial rotation must give back the angles it was built
    // from, to 1e-6.
    mvp.model = face_testing::poseMatrix(angles, {0.0, 0.0, -50.0});
    keyFrame = buildMatchings(mvp, {1280u, 720u}, pixels, points);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(keyFrame.initialRotation[a], angles[a], 1e-6) << a;
    }
    // One surface point for two pixels is refused.
    EXPECT_THROW(buildMatchings(mvp, {1280u, 720u}, pixels, std::span(points).first(1)), std::invalid_argument);
}

TEST(Inliers, AMatchExactlyAtTheThresholdAgrees)
{
    // Grid vertices of whole centimetres, an identity transform: pixels are the points' x and y.
    const face_testing::SyntheticFace face;
    const TrackedFace tracked(face);
    const model::FaceModelArgs args = model::FaceModelArgs::zero(4, tracked.patchModel().argsCount());
    // Grid vertices are stored row by row, with columns + 1 vertices per row.
    const std::uint32_t stride = face.shape().columns + 1;
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> pixels;
    const glm::vec2 offsets[] = {{3.0f, 4.0f}, {3.0f, 4.001f}, {-5.0f, 0.0f}, {0.0f, 0.0f}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Vertex at row 5 + i, column 7. The next column and the next row give the other two
        // corners of its triangle.
        const std::uint32_t vertex = (5 + i) * stride + 7;
        // Weights (1, 0, 0) put the surface point exactly on its first vertex.
        points.push_back({{1.0f, 0.0f, 0.0f}, {vertex, vertex + 1, vertex + stride}});
        pixels.push_back(glm::vec2(face.geo().point(vertex)) + offsets[i]);
    }
    // A surface point outside the geometry never agrees.
    points.push_back({{1.0f, 0.0f, 0.0f}, {0u, 1u, static_cast<std::uint32_t>(face.geo().pointsCount())}});
    pixels.push_back(glm::vec2(face.geo().point(0)));

    // The offsets (3, 4) and (−5, 0) are exactly 5 pixels off and agree; (3, 4.001) is just past 5
    // and fails; (0, 0) agrees; the point out of range fails. That leaves 0, 2 and 3.
    EXPECT_EQ(findInliers(tracked, args, glm::mat4(1.0f), points, pixels, 5.0), (std::vector<std::size_t>{0, 2, 3}));
    // Empty points and pixels give no inliers, and no error.
    EXPECT_TRUE(findInliers(tracked, args, glm::mat4(1.0f), {}, {}, 5.0).empty());
    // Two pixels for five points is refused, not cut to the shorter length.
    EXPECT_THROW(findInliers(tracked, args, glm::mat4(1.0f), points, std::span(pixels).first(2), 5.0),
                 std::invalid_argument);
}

} // namespace
} // namespace mw::solver
