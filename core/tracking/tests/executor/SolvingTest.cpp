// Solving one frame of a run: the choice of solve, penalties, the prediction of pose and focal length,
// and the rigid, rigged and face solves against scenes with known poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <testsupport/FailureText.h>
#include <testsupport/MatrixDifference.h>

#include "CubeClip.h"
#include "RecordingClient.h"
#include "cn/Inliers.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TrackedSyntheticFace.h"
#include "rg/RigScene.h"
#include "tracking/Exceptions.h"
#include "tracking/solving/FaceSolution.h"
#include "tracking/solving/PnPSolution.h"
#include "tracking/solving/Prediction.h"
#include "tracking/solving/RGSolution.h"
#include "tracking/solving/SolutionCalculators.h"
#include "tracking/solving/SolverChoice.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

namespace tracking::solving {
namespace {

using executortest::RecordingClient;
using ot::tracking::SmoothingCoeffs;

// Image size of the scenes below; BOX covers the same 1280 × 720 pixels.
constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;
const wn::math::AABBoxI BOX{0, 0, 1280, 720};

glm::mat4 turn(float degrees, glm::vec3 const& axis)
{
    // The axis is normalised here, so callers may pass any non-zero vector.
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::normalize(axis));
}

glm::mat4 at(glm::vec3 const& translation, glm::mat4 const& rotation)
{
    // The rotation is applied first, about the model origin, and the translation afterwards, so
    // the translation is not turned.
    return glm::translate(glm::mat4(1.0f), translation) * rotation;
}

glm::mat4 cameraProjection(float focal)
{
    // The focal length is given in pixels and passed as a fraction of the image width, so
    // cameraProjection(1500) passes 1500 / 1280 ≈ 1.17.
    return wn::math::projMat(focal / WIDTH, WIDTH, HEIGHT, 1.0f, 0.1f, 100.0f);
}

glm::vec2 project(glm::mat4 const& mvp, glm::vec3 const& p)
{
    // Perspective divide: the homogeneous result is divided by w. Truth and solutions go through
    // the same function, so the pixel distances compared in the tests are consistent.
    const glm::vec4 h = mvp * glm::vec4(p, 1.0f);
    return glm::vec2(h) / h.w;
}

SolverSettings settings()
{
    // Every rigid solve in this file uses these same settings; the second value is derived from
    // the 1280 × 720 image size.
    return {0.6, cn::computeMaxPnPErr(1280, 720), 500};
}

// ---------------------------------------------------------------------------------------------------
// Choice and penalties

struct Inputs {
    bool face;
    int bones; // -1: no scene holder
    bool estimate;
};

TEST(SolverChoice, FollowsTheFaceModelTheBonesAndTheFocalLengthEstimation)
{
    const face_testing::SyntheticFace face({4, 4, 4, 0, 3, 2, 1});
    const auto faceModel = std::make_shared<face_testing::TrackedSyntheticFace>(face, 1e-3f);
    const wn::geo::SceneHolder rigged(rigscene::chainRig(2, false), glm::mat4(1.0f));
    const wn::geo::SceneHolder rigid(rigscene::chainRig(0, false), glm::mat4(1.0f));
    // bones maps to no holder (−1), a chain with no bones (0) or the two-bone rig (> 0).
    const auto choose = [&](Inputs const& in) {
        return determineSolverType(in.face ? faceModel : nullptr,
                                   in.bones < 0 ? nullptr : (in.bones > 0 ? &rigged : &rigid), in.estimate);
    };
    struct Case {
        Inputs inputs;
        SolverType type;
    };
    // A face model chooses FACE whenever the estimate flag is off, with or without bones. A holder
    // without bones behaves like no holder at all, and only bones without a face give RG.
    const Case cases[] = {
        {{true, 2, false}, SolverType::FACE}, {{true, -1, true}, SolverType::FACE},
        {{false, -1, true}, SolverType::PNP}, {{false, -1, false}, SolverType::PNP},
        {{false, 0, false}, SolverType::PNP}, {{false, 0, true}, SolverType::PNP},
        {{false, 2, false}, SolverType::RG},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(choose(c.inputs), c.type) << c.inputs.face << " " << c.inputs.bones << " " << c.inputs.estimate;
    }
    // Bones combined with focal length estimation are rejected with or without a face model;
    // failureText captures the message, and the second check pins the exception type.
    for (const bool withFace : {true, false}) {
        EXPECT_EQ(testsupport::failureText([&] {
                      choose({withFace, 2, true});
                  }),
                  "You can only track with focal length estimation enabled or with bones in the geometry and/or "
                  "fixed degrees of freedom");
        EXPECT_THROW(choose({withFace, 2, true}), ExecutionException);
    }
}

TEST(SolverChoice, SmoothingCoefficientsBecomePenaltiesOfEightDecades)
{
    // The cases follow penalty = 10^(8c) − 1 for coefficient c. For example, 0.25 gives 10² − 1 =
    // 99 and 0.75 gives 999999, while 1.0 gives 10⁸ − 1, which rounds to 1e8 in float. The
    // argument order is depth, xy translations, rotations, focal length, face args, bone rotations
    // and bone translations.
    const SmoothingCoeffs penalties = smoothingToPenalty({0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.25f});
    EXPECT_EQ(penalties.depth, 0.0f);
    EXPECT_EQ(penalties.xyTranslations, 99.0f);
    EXPECT_EQ(penalties.rotations, 9999.0f);
    EXPECT_EQ(penalties.focalLength, 999999.0f);
    EXPECT_EQ(penalties.faceArgs, 1e8f);
    EXPECT_EQ(penalties.boneRotations, 9999.0f);
    EXPECT_EQ(penalties.boneTranslations, 99.0f);
}

// ---------------------------------------------------------------------------------------------------
// Prediction

TEST(Prediction, OneModelStaysAndTwoContinueAtConstantVelocity)
{
    const glm::mat4 only = at({1, 2, 3}, turn(20.0f, {1, 0, 0}));
    // A single model is predicted to stay where it is, unchanged.
    EXPECT_EQ(predictModelMat({only}, {}), only);

    const glm::mat4 rotation = turn(30.0f, {0.2f, 1.0f, 0.1f});
    // Both models share one rotation and lie one unit apart along x, so constant velocity puts the
    // next model at x = 2 with that same rotation.
    const glm::mat4 predicted = predictModelMat({at({0, 0, 0}, rotation), at({1, 0, 0}, rotation)}, {});
    EXPECT_LT(testsupport::maxAbsDifference(predicted, at({2, 0, 0}, rotation)), 1e-6);

    EXPECT_THROW(predictModelMat({}, {}), std::invalid_argument);
}

TEST(Prediction, ExactlyOneHeldRotationAxisKeepsTheLastRotation)
{
    const glm::vec3 axis(0.3f, 1.0f, -0.2f);
    // From one model to the next, the angle steps 10° → 12° and x steps 0 → 0.5, so the
    // extrapolation is 14° at x = 1.0. The kept pose moves on but keeps 12°.
    const std::vector<glm::mat4> models{at({0, 0, -5}, turn(10.0f, axis)), at({0.5f, 0, -5}, turn(12.0f, axis))};
    const glm::mat4 extrapolated = at({1.0f, 0, -5}, turn(14.0f, axis));
    const glm::mat4 kept = at({1.0f, 0, -5}, turn(12.0f, axis));
    struct Case {
        std::vector<bool> fixedDoF;
        glm::mat4 expected;
    };
    // Entries 0–2 are the rotation axes, as the held-rotation test below also shows. An empty
    // list, or only translations held, extrapolates. Exactly one held rotation keeps the last
    // rotation, even when the list is shorter than six entries. Two or three held rotations
    // extrapolate again.
    const Case cases[] = {
        {{}, extrapolated},
        {{false, false, false, true, true, true}, extrapolated},
        {{true, false, false, false, false, false}, kept},
        {{false, false, true}, kept},
        {{true}, kept},
        {{true, true, false, false, false, false}, extrapolated},
        {{true, true, true, false, false, false}, extrapolated},
    };
    for (Case const& c : cases) {
        EXPECT_LT(testsupport::maxAbsDifference(predictModelMat(models, c.fixedDoF), c.expected), 2e-6)
            << ::testing::PrintToString(c.fixedDoF);
    }
}

TEST(Prediction, FocalLengthContinuesFromTheLastTwoProjections)
{
    // Focal length continues linearly, 1000 → 1010 → 1020. A single projection keeps its own
    // value, and an empty list throws.
    EXPECT_FLOAT_EQ(predictFocalLength({cameraProjection(1000.0f), cameraProjection(1010.0f)}), 1020.0f);
    EXPECT_FLOAT_EQ(predictFocalLength({cameraProjection(1010.0f)}), 1010.0f);
    EXPECT_THROW(predictFocalLength({}), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------------
// Rigid solve

// Surface points spread over the cube's faces.
std::vector<wn::geo::SurfacePoint> cubeSurfacePoints(wn::geo::Geo const& geo, std::size_t count, unsigned seed)
{
    // Only the first mesh of the geometry is sampled.
    wn::geo::Mesh const& mesh = geo.mesh(0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f);
    std::vector<wn::geo::SurfacePoint> points;
    for (std::size_t i = 0; i < count; ++i) {
        // Faces are taken round-robin, so points spread evenly over all faces.
        const auto corners = mesh.face(i % mesh.facesCount());
        float u = unit(rng), v = unit(rng);
        // Reflecting a pair with u + v > 1 keeps the point inside the triangle, so the third
        // weight 1 − u − v stays non-negative. The range 0.05–0.95 keeps points off the corners.
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        points.push_back({{u, v, 1.0f - u - v}, {corners[0], corners[1], corners[2]}});
    }
    return points;
}

// A cube 6 units before a camera that is itself moved and turned, its pose in two earlier frames, and
// the features of the frame at their true pixels with a little noise.
class RigidFrame : public ::testing::Test {
protected:
    // Three poses, each step moving by (0.04, 0.01, 0) and turning a further 1.5° about axis,
    // about 6 units from the camera.
    RigidFrame()
    {
        for (int k = 0; k < 3; ++k) {
            models.push_back(
                at({0.2f + 0.04f * float(k), -0.1f + 0.01f * float(k), -6.0f}, turn(30.0f + 1.5f * float(k), axis)));
        }
        // The truth leaves the constant-velocity path a little.
        models[2] = at({0.01f, 0.005f, 0.0f}, models[2]) * turn(0.5f, {1, 0, 0});
        // Fixed seed, so the 60 points are the same in every test.
        points = cubeSurfacePoints(geo, 60, 3);
        pixels = truePixels(models[2], projection);
    }

    std::vector<glm::vec2> truePixels(glm::mat4 const& model, glm::mat4 const& proj) const
    {
        // The seed is reset on every call, so every call adds the same noise, with a standard
        // deviation of 0.2 pixels per coordinate.
        std::mt19937 rng(9);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        std::vector<glm::vec2> result;
        for (wn::geo::SurfacePoint const& p : points) {
            // The dereference assumes every sample lies on geo, which holds for points from
            // cubeSurfacePoints.
            result.push_back(project(proj * view * model, *wn::geo::getSurfacePoint(geo, p)) +
                             glm::vec2(noise(rng), noise(rng)));
        }
        return result;
    }

    // Frames 4 and 5 are the previous and current frame: the feature exception below reports them,
    // and the calculator test's calls show 5 as the frame asked for and 4 as the geometry frame.
    // Previous poses are models[0] and models[1].
    SolvingContext context(std::vector<bool> fixedDoF = {}, std::vector<glm::mat4> projections = {}) const
    {
        if (projections.empty()) {
            // By default both previous projections are the fixed one, so prediction starts at the
            // true focal length.
            projections = {projection, projection};
        }
        return SolvingContext(4, 5, 3, 20,
                              {PositionAndShape{models[0], std::nullopt, std::nullopt},
                               PositionAndShape{models[1], std::nullopt, std::nullopt}},
                              projections, {}, std::move(fixedDoF), view, projection, {});
    }

    // The largest pixel distance of the cube's corners from the truth.
    float cornerError(PnPSolution const& solution, glm::mat4 const* trueProjection = nullptr) const
    {
        // The truth may use a different projection than the fixture's, so the focal length
        // estimation test can compare against the projection that produced the pixels.
        const glm::mat4 truth = (trueProjection ? *trueProjection : projection) * view * models[2];
        float worst = 0.0f;
        // Image-space corner error instead of pose error, so a focal length and depth pair that
        // trade off but still match the image counts as correct.
        for (glm::vec3 const& corner : clip::unitBoxCorners()) {
            worst = std::max(
                worst,
                glm::length(project(solution.projection * view * solution.model, corner) - project(truth, corner)));
        }
        return worst;
    }

    const glm::vec3 axis{0.3f, 1.0f, 0.2f};
    const wn::geo::Geo geo = executortest::cubeGeometry();
    // The camera is moved by (0.3, 0.1, 0.5) and turned 3° about y; the view is the inverse of
    // that pose.
    const glm::mat4 view = glm::inverse(at({0.3f, 0.1f, 0.5f}, turn(3.0f, {0, 1, 0})));
    const glm::mat4 projection = cameraProjection(1500.0f);
    std::vector<glm::mat4> models;
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> pixels;
    RecordingClient client;
};

TEST_F(RigidFrame, SolvesThePoseAndFindsTheMovedFeatures)
{
    std::vector<bool> expected(pixels.size(), true);
    // Features 0, 6, …, 54 (ten in all) are moved by (15, −12), about 19.2 pixels, and must come
    // out as outliers.
    for (std::size_t i = 0; i < pixels.size(); i += 6) {
        pixels[i] += glm::vec2(15.0f, -12.0f);
        expected[i] = false;
    }
    const PnPSolution solution = computePnPSolution(context(), client, geo, settings(), false, nullptr, points, pixels);
    // Without estimation, the input projection is returned as it was.
    EXPECT_EQ(solution.projection, projection);
    EXPECT_LT(cornerError(solution), 0.3f);
    EXPECT_EQ(solution.inliers, expected);
    // computePnPSolution itself makes no calls on the client.
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(RigidFrame, WithoutConsensusEveryPairIsFittedAndTheFlagsComeFromTheFinalPose)
{
    // Rotations held, the prediction 20 pixels off: every RANSAC hypothesis is the prediction, which no
    // pair agrees with. The fit of all pairs still finds the translation.
    const std::vector<bool> fixedDoF{true, true, true, false, false, false};
    // The step from models[0] to models[1] is applied again, then shifted 0.08 along x. The
    // rotation thus equals the held-rotation prediction and only the translation is off.
    models[2] = at({0.08f, 0.0f, 0.0f}, models[1]) * glm::inverse(models[0]) * models[1];
    pixels = truePixels(models[2], projection);
    const PnPSolution solution =
        computePnPSolution(context(fixedDoF), client, geo, settings(), false, nullptr, points, pixels);
    EXPECT_LT(cornerError(solution), 0.3f);
    // Every flag is true because the flags are computed from the final pose, not from the failed
    // consensus.
    EXPECT_EQ(solution.inliers, std::vector<bool>(pixels.size(), true));
}

TEST_F(RigidFrame, EstimatesTheFocalLengthFromTheContinuedOne)
{
    // The pixels come from focal length 1100, while the previous projections 1000 and 1010 predict
    // a start of 1020, so the solver must move about 80.
    const glm::mat4 trueProjection = cameraProjection(1100.0f);
    pixels = truePixels(models[2], trueProjection);
    const PnPSolution solution = computePnPSolution(context({}, {cameraProjection(1000.0f), cameraProjection(1010.0f)}),
                                                    client, geo, settings(), true, nullptr, points, pixels);
    // Focal length and depth trade off against each other on a small object: the image is what is pinned.
    EXPECT_LT(cornerError(solution, &trueProjection), 0.3f);
    // The tolerance of 33 is 3% of 1100.
    EXPECT_NEAR(wn::math::getFocalLength(solution.projection), 1100.0f, 33.0f);
    // Estimation changes the focal length but keeps the ratio of the two diagonal terms, so the
    // image aspect is unchanged.
    EXPECT_FLOAT_EQ(solution.projection[1][1] / solution.projection[0][0], projection[1][1] / projection[0][0]);
    EXPECT_EQ(solution.inliers, std::vector<bool>(pixels.size(), true));
}

TEST_F(RigidFrame, FeatureOffTheGeometryTakesNoPartAndIsNoInlier)
{
    // A third id equal to pointsCount is one past the last point, so feature 7 lies off the
    // geometry.
    points[7].pointIds = {0u, 1u, static_cast<std::uint32_t>(geo.pointsCount())};
    const PnPSolution solution = computePnPSolution(context(), client, geo, settings(), false, nullptr, points, pixels);
    EXPECT_LT(cornerError(solution), 0.3f);
    std::vector<bool> expected(pixels.size(), true);
    expected[7] = false;
    EXPECT_EQ(solution.inliers, expected);
}

TEST_F(RigidFrame, FiveFeaturesSolveAndFourAreNotEnough)
{
    // This repeats the constructor's pixels exactly, since the noise seed is reset on each call.
    pixels = truePixels(models[2], projection);
    const std::vector<wn::geo::SurfacePoint> five(points.begin(), points.begin() + 5);
    const std::vector<glm::vec2> fivePixels(pixels.begin(), pixels.begin() + 5);
    const PnPSolution solution =
        computePnPSolution(context(), client, geo, settings(), false, nullptr, five, fivePixels);
    EXPECT_EQ(solution.inliers.size(), 5u);

    const std::vector<wn::geo::SurfacePoint> four(points.begin(), points.begin() + 4);
    const std::vector<glm::vec2> fourPixels(pixels.begin(), pixels.begin() + 4);
    // try/catch instead of EXPECT_THROW, so the frame range in the exception can be checked.
    try {
        computePnPSolution(context(), client, geo, settings(), false, nullptr, four, fourPixels);
        FAIL() << "four features were solved";
    } catch (NotEnoughFeaturesException const& error) {
        EXPECT_EQ(error.fromFrame(), 4);
        EXPECT_EQ(error.toFrame(), 5);
    }
}

TEST_F(RigidFrame, CalculatorAsksTheClientForTheFrameAndSolvesOnThePreviousGeometry)
{
    // The calculator logs its chosen solver at DEBUG during creation, so the capture must be
    // installed and cleared before creating it.
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    client.view = [this](frame_t) { return view; };
    client.projection = [this](frame_t) { return projection; };
    client.geometry = geo;
    // No holder, no face model and no estimation, so the choice is PnP.
    const pipeline::SolutionCalculator calculator =
        createSolutionCalculator(client, BOX, {3, 20}, false, {}, {}, nullptr, nullptr, nullptr, false, {});
    const auto messages = face_testing::LogCapture::messages("DEBUG");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Solver type: PnP"), messages.end());

    const auto [pose, proj, inliers] =
        calculator(client, 4, 5, context().previousPoses, {projection, projection}, points, pixels);
    // The current frame 5 is asked for its view, projection and helpers, and the geometry comes
    // from the previous frame 4.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"viewAt 5", "projAt 5", "loadHelpers 5", "transformedGeoAt 4"}));
    EXPECT_FALSE(pose.boneTransforms);
    EXPECT_FALSE(pose.faceModelArgs);
    EXPECT_EQ(proj, projection);
    // The returned triple is rebuilt into a PnPSolution so cornerError can be reused.
    EXPECT_LT(cornerError({pose.model, proj, inliers}), 0.3f);
}

// ---------------------------------------------------------------------------------------------------
// Rigged solve

class RiggedFrame : public ::testing::Test {
protected:
    RiggedFrame()
    {
        // Model first, then the two bones. In each pair the first vector holds the angles and the
        // second the translation.
        truth = {{glm::vec3(0.12f, -0.25f, 0.08f), glm::vec3(0.2f, -0.1f, 0.3f)},
                 {glm::vec3(0.2f, 0.15f, 0.35f), glm::vec3(0.0f)},
                 {glm::vec3(-0.2f, 0.15f, -0.35f), glm::vec3(1.0f, 0.0f, 0.0f)}};
        points = rigscene::sampleSurface(holder.riggedGeo(), 120, 11);
        for (glm::dvec2 const& p :
             rigscene::project(holder.riggedGeo(), holder.getInitialGlobalTransform(), camera, truth, points)) {
            pixels.emplace_back(p);
        }
        // The previous frame: every angle 1.5° off.
        PositionAndShape previous;
        std::vector<glm::mat4> bones;
        for (std::size_t b = 0; b < truth.size(); ++b) {
            // Adding 0.026 rad (about 1.5°) to each angle leaves the translations true. Index 0
            // becomes the model and the rest become bones.
            const glm::mat4 m(rigscene::blockMatrix({truth[b].first + glm::vec3(0.026f), truth[b].second}));
            if (b == 0) {
                previous.model = m;
            } else {
                bones.push_back(m);
            }
        }
        previous.boneTransforms = bones;
        previousPoses = {previous};
    }

    SolvingContext context() const
    {
        // The calculator test below records frame 6 for its view and projection requests, so 6 is
        // the current frame and 7 the previous one.
        return SolvingContext(7, 6, 9, 0, previousPoses, {camera.projection}, {}, {}, camera.view, camera.projection,
                              {});
    }

    // The solved model and bones are turned back into angles and translations and reprojected. The
    // pixels carry no noise, so the tests expect a near-zero RMS.
    double reprojectionRms(RGSolution const& solution) const
    {
        std::vector<rg::DecomposedTransformation> pose{wn::math::toEulerAnglesAndTranslation(solution.model)};
        for (glm::mat4 const& bone : solution.boneTransforms) {
            pose.push_back(wn::math::toEulerAnglesAndTranslation(bone));
        }
        const auto image =
            rigscene::project(holder.riggedGeo(), holder.getInitialGlobalTransform(), camera, pose, points);
        double sum = 0.0;
        for (std::size_t i = 0; i < image.size(); ++i) {
            const glm::dvec2 d = image[i] - glm::dvec2(pixels[i]);
            sum += glm::dot(d, d);
        }
        return std::sqrt(sum / double(image.size()));
    }

    const wn::geo::SceneHolder holder{rigscene::chainRig(2, true), rigscene::translation(0.0f, 0.1f, -0.3f)};
    const rigscene::Camera camera = rigscene::cameraFor(2);
    std::vector<rg::DecomposedTransformation> truth;
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> pixels;
    std::vector<PositionAndShape> previousPoses;
};

TEST_F(RiggedFrame, SolvesTheModelAndEveryBoneAndKeepsEveryFeature)
{
    const RGSolution solution = computeRGSolution(context(), holder, points, pixels);
    ASSERT_EQ(solution.boneTransforms.size(), 2u);
    EXPECT_LT(reprojectionRms(solution), 0.05);
    EXPECT_EQ(solution.inliers, std::vector<bool>(points.size(), true));
}

TEST_F(RiggedFrame, NeedsFiveFeaturesAndThePreviousBoneTransforms)
{
    const std::vector<wn::geo::SurfacePoint> four(points.begin(), points.begin() + 4);
    const std::vector<glm::vec2> fourPixels(pixels.begin(), pixels.begin() + 4);
    EXPECT_THROW(computeRGSolution(context(), holder, four, fourPixels), NotEnoughFeaturesException);
    const std::vector<wn::geo::SurfacePoint> five(points.begin(), points.begin() + 5);
    const std::vector<glm::vec2> fivePixels(pixels.begin(), pixels.begin() + 5);
    EXPECT_EQ(computeRGSolution(context(), holder, five, fivePixels).inliers, std::vector<bool>(5, true));

    // Without the previous pose's bone transforms the rigged solve has no start and throws.
    previousPoses[0].boneTransforms.reset();
    EXPECT_THROW(computeRGSolution(context(), holder, points, pixels), std::logic_error);
}

TEST_F(RiggedFrame, CalculatorReportsThePreviousProjection)
{
    RecordingClient client;
    client.view = [this](frame_t) { return camera.view; };
    client.projection = [this](frame_t) { return camera.projection; };
    const pipeline::SolutionCalculator calculator =
        createSolutionCalculator(client, BOX, {9, 0}, false, {}, {}, &holder, nullptr, nullptr, false, {});
    // Of the previous projections 800 and 900, the result is the last one, 900, not what the
    // client's projAt returns.
    const glm::mat4 previousProjection = cameraProjection(900.0f);
    const auto [pose, projection, inliers] =
        calculator(client, 7, 6, previousPoses, {cameraProjection(800.0f), previousProjection}, points, pixels);
    EXPECT_EQ(projection, previousProjection);
    ASSERT_TRUE(pose.boneTransforms);
    EXPECT_EQ(pose.boneTransforms->size(), 2u);
    EXPECT_FALSE(pose.faceModelArgs);
    EXPECT_EQ(inliers, std::vector<bool>(points.size(), true));
    // Unlike the rigid solve, the rigged solve asks for no transformed geometry.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"viewAt 6", "projAt 6", "loadHelpers 6"}));
}

// ---------------------------------------------------------------------------------------------------
// Face solve

mw::solver::FacePnPSolution marked(float x)
{
    mw::solver::FacePnPSolution solution;
    solution.model[3][0] = x;
    return solution;
}

TEST(FacePasses, SecondPassRunsOnTheFirstPassInliersOnlyWhenThereAreFive)
{
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> pixels;
    // Each feature's first point id equals its index, so a pass stub can record exactly which
    // features it received.
    for (std::uint32_t i = 0; i < 40; ++i) {
        points.push_back({{1, 0, 0}, {i, 0, 0}});
        pixels.push_back({float(i), 0.0f});
    }
    struct Case {
        std::vector<std::size_t> firstInliers;
        std::vector<std::size_t> secondInliers;
        int passes;
        float chosen; // which pass's solution
        std::vector<std::size_t> flagged;
    };
    std::vector<std::size_t> thirty;
    // Features 5 to 34.
    for (std::size_t i = 0; i < 30; ++i) {
        thirty.push_back(i + 5);
    }
    // Four first-pass inliers: no second pass, and the first solution with its flags. Thirty: a
    // second pass on those thirty, whose solution and three flags win even though three is below
    // five. Exactly five: a second pass. Its inliers, such as 4, are indices into all 40 features,
    // not into the five.
    const Case cases[] = {
        {{1, 2, 3, 4}, {}, 1, 0.0f, {1, 2, 3, 4}},
        {thirty, {6, 9, 30}, 2, 1.0f, {6, 9, 30}},
        {{0, 1, 2, 3, 39}, {0, 1, 2, 3, 4, 39}, 2, 1.0f, {0, 1, 2, 3, 4, 39}},
    };
    for (Case const& c : cases) {
        std::vector<std::vector<std::uint32_t>> passPoints;
        const detail::FacePass pass = [&](std::vector<wn::geo::SurfacePoint> const& s,
                                          std::vector<glm::vec2> const& i) {
            EXPECT_EQ(s.size(), i.size());
            passPoints.emplace_back();
            for (wn::geo::SurfacePoint const& p : s) {
                passPoints.back().push_back(p.pointIds[0]);
            }
            return marked(float(passPoints.size() - 1));
        };
        const detail::FaceInlierTest inliers = [&](mw::solver::FacePnPSolution const& solution) {
            // Solution 0 is the first pass's, so its inliers are the first list.
            return solution.model[3][0] == 0.0f ? c.firstInliers : c.secondInliers;
        };
        const FaceSolution solution = detail::runFacePasses(points, pixels, pass, inliers);
        ASSERT_EQ(passPoints.size(), std::size_t(c.passes));
        // The first pass always receives all 40 features.
        EXPECT_EQ(passPoints[0].size(), 40u);
        if (c.passes == 2) {
            EXPECT_EQ(passPoints[1], std::vector<std::uint32_t>(c.firstInliers.begin(), c.firstInliers.end()));
        }
        EXPECT_EQ(solution.model[3][0], c.chosen);
        std::vector<bool> expected(40, false);
        for (const std::size_t i : c.flagged) {
            expected[i] = true;
        }
        EXPECT_EQ(solution.inliers, expected);
    }
}

TEST(FaceKeyframePull, WeighsTheKeyframeArgumentsByTheDistanceFromTheRunStart)
{
    const std::vector<double> args{2.0, -1.0};
    struct Case {
        frame_t frame;
        double weight;
    };
    for (Case const c : {Case{11, 1.0}, Case{12, 0.9}, Case{15, 0.6}, Case{20, 0.1}, Case{21, 0.0}, Case{5, 0.6},
                         Case{0, 0.1}, Case{-100, 0.0}}) {
        // With run start 10, the cases follow weight = max(0, 1 − (|frame − 10| − 1) / 10). For
        // example, frame 15 gives 1 − 4/10 = 0.6 and frame 0 gives 1 − 9/10 = 0.1, while frame 21
        // and frame −100 give 0.
        const std::vector<double> pulled = computeRegularizationInitialValue(10, c.frame, args);
        ASSERT_EQ(pulled.size(), 2u);
        EXPECT_NEAR(pulled[0], 2.0 * c.weight, 1e-12) << c.frame;
        EXPECT_NEAR(pulled[1], -1.0 * c.weight, 1e-12) << c.frame;
    }
}

TEST(FaceKeyframePull, SetsTheTargetOfEverySingleArgumentTerm)
{
    mw::model::HModelOptions options(3);
    // The first entry joins arguments 0 and 1 and is left alone. The other two concern one
    // argument each, 2 and 0, and take that argument's keyframe value as target while keeping
    // their weight. Fewer keyframe values than the option's three arguments throw.
    options.regularizations = {{0, 1, 0.0, 1, 1.0}, {2, 2, 0.0, 1, 1.0}, {0, 0, 0.5, 2, 3.0}};
    const mw::model::HModelOptions pulled = detail::pullTowardKeyframe(options, {0.7, 0.8, 0.9});
    ASSERT_EQ(pulled.regularizations.size(), 3u);
    EXPECT_EQ(pulled.regularizations[0], options.regularizations[0]); // a pair: no pull
    EXPECT_EQ(pulled.regularizations[1].target, 0.9);
    EXPECT_EQ(pulled.regularizations[2].target, 0.7);
    EXPECT_EQ(pulled.regularizations[2].weight, 3.0);
    EXPECT_THROW(detail::pullTowardKeyframe(options, {0.7}), std::invalid_argument);
}

// The synthetic face 60 cm before the camera, its pose and expression in two earlier frames and the
// keyframe, and the features of the frame at their true pixels.
class FaceFrame : public ::testing::Test {
protected:
    FaceFrame() : faceModel(std::make_shared<face_testing::TrackedSyntheticFace>(face, 1e-3f))
    {
        expression = face.knownExpressionArgs(3);
        const std::uint64_t patchCount = faceModel->patchModel().argsCount();
        // Expression scaled by 0.6, 0.8 and 1.0 over the three poses, so the last one carries the
        // full expression, at depths of −60, −59 and −58.
        for (int k = 0; k < 3; ++k) {
            mw::model::GlobalArgs args = expression;
            for (double& a : args) {
                a *= 0.6 + 0.2 * k;
            }
            poses.push_back(
                {face_testing::poseMatrix({0.04 + 0.01 * k, 0.2 + 0.03 * k, -0.02}, {1.0 - 0.5 * k, -0.5, -60.0 + k}),
                 std::nullopt, mw::model::FaceModelArgs(args, patchCount)});
        }
        // The truth is the last pose turned a further 1° about y. The pixels are projected from it
        // with neutral identity and the full expression, without noise.
        truth = poses[2].model * turn(1.0f, {0, 1, 0});
        points = face.surfacePoints(80, 17);
        const cn::scene::Mvp mvp{truth, view, glm::inverse(view), projection};
        const mw::model::GlobalArgs neutral(face.knownIdentityArgs().size(), 0.0);
        for (wn::geo::SurfacePoint const& point : points) {
            pixels.emplace_back(face_testing::projectToPixels(mvp, face.deformedPoint(point, neutral, expression)));
        }
        client.view = [this](frame_t) { return view; };
        client.projection = [this](frame_t) { return projection; };
        // The frame asked for is recorded as initialPoseAt 3, and poses[0] is what it returns.
        client.initialPose = [this](frame_t) { return poses[0]; };
    }

    std::tuple<PositionAndShape, glm::mat4, std::vector<bool>> solve(std::vector<wn::geo::SurfacePoint> const& s,
                                                                     std::vector<glm::vec2> const& i)
    {
        // The calculator is built anew on each call, so every solve starts from the same state,
        // with a face model and no holder.
        const pipeline::SolutionCalculator calculator =
            createSolutionCalculator(client, BOX, {3, 30}, false, {}, {}, nullptr, faceModel, nullptr, false,
                                     mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
        return calculator(client, 4, 5, {poses[0], poses[1]}, {projection, projection}, s, i);
    }

    const face_testing::SyntheticFace face;
    const std::shared_ptr<face_testing::TrackedSyntheticFace> faceModel;
    const glm::mat4 view = glm::mat4(1.0f);
    const glm::mat4 projection = cameraProjection(1500.0f);
    mw::model::GlobalArgs expression;
    std::vector<PositionAndShape> poses;
    glm::mat4 truth{1.0f};
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> pixels;
    RecordingClient client;
};

TEST_F(FaceFrame, SolvesPoseAndExpressionAndDropsMovedFeatures)
{
    std::vector<bool> expected(pixels.size(), true);
    for (std::size_t i = 3; i < pixels.size(); i += 8) {
        // (12, −16) is a displacement of exactly 20 pixels.
        pixels[i] += glm::vec2(12.0f, -16.0f); // 20 pixels: beyond five times the rigid threshold
        expected[i] = false;
    }
    const auto [pose, proj, inliers] = solve(points, pixels);
    // The face solve asks for the initial pose before the helpers and never asks for transformed
    // geometry.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"viewAt 5", "projAt 5", "initialPoseAt 3", "loadHelpers 5"}));
    EXPECT_EQ(proj, projection);
    EXPECT_EQ(inliers, expected);
    ASSERT_TRUE(pose.faceModelArgs);
    ASSERT_EQ(pose.faceModelArgs->globalArgsCount(), expression.size());
    for (std::size_t i = 0; i < expression.size(); ++i) {
        EXPECT_NEAR((*pose.faceModelArgs)[i], expression[i], 0.02) << i;
    }
    const auto [angles, translation] = wn::math::toEulerAnglesAndTranslation(pose.model);
    const auto [trueAngles, trueTranslation] = wn::math::toEulerAnglesAndTranslation(truth);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(glm::degrees(angles[a]), glm::degrees(trueAngles[a]), 0.1f) << a;
    }
    // 0.003 × 60 allows 0.18 units at the face's distance.
    EXPECT_LE(glm::distance(translation, trueTranslation), 0.003f * 60.0f);
}

TEST_F(FaceFrame, NeedsFiveFeaturesAndFaceArgumentsOnEveryPose)
{
    const std::vector<wn::geo::SurfacePoint> four(points.begin(), points.begin() + 4);
    const std::vector<glm::vec2> fourPixels(pixels.begin(), pixels.begin() + 4);
    EXPECT_THROW(solve(four, fourPixels), NotEnoughFeaturesException);
    const std::vector<wn::geo::SurfacePoint> five(points.begin(), points.begin() + 5);
    const std::vector<glm::vec2> fivePixels(pixels.begin(), pixels.begin() + 5);
    EXPECT_EQ(std::get<2>(solve(five, fivePixels)).size(), 5u);

    // Removing face arguments from one previous pose is enough to make the face solve throw.
    poses[1].faceModelArgs.reset();
    EXPECT_THROW(solve(points, pixels), std::logic_error);
}

} // namespace
} // namespace tracking::solving
