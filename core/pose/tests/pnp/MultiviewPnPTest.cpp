// Multi-view pose refinement and focal-length estimation on synthetic scenes with known poses.
#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "../LmTestSupport.h"
#include "PnpScene.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/PoseParameters.h"
#include "lm/RobustLosses.h"

namespace {

using cn::pnp::Losses;
using cn::pnp::PointPair;
using cn::pnp::SmoothingConfig;
using cn::pnp::View;

// This converts degrees to radians; the angle tolerances below are in radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// Each test gets a fresh fixture, so the seeded generator and the poses start over for every test.
class MultiviewPnP : public ::testing::Test {
protected:
    // `projection(f)` sets the focal length in pixels; here the true focal length is 1500.
    cn::scene::Mvp truth = pnptest::mvpOf(pnptest::rigid({1, -2, 0.5f}, 0.6f, {0.1f, -0.1f, 0.2f}), pnptest::someView(),
                                          pnptest::projection(1500.0f));
    // A start 3 degrees and a few centimetres away from the truth.
    glm::mat4 start = pnptest::rigid({0.2f, 1, 0.3f}, 3.0f * float(kDegree), {0.04f, -0.03f, 0.06f}) * truth.model;
    // The fixed seed makes the point clouds and the image noise repeatable.
    std::mt19937 rng{5};

    // Only the model differs from the truth. View and projection stay the truth's, so the focal
    // length starts at 1500.
    cn::scene::Mvp startMvp() const { return pnptest::mvpOf(start, truth.view, truth.projection); }

    // This is the distance from the camera to the model's origin, used to scale the translation
    // tolerance.
    double distance() const { return glm::length(pnptest::cameraPoint(truth, glm::vec3(0.0f))); }
    // Only the fourth column, the translation, is compared.
    double translationError(const glm::mat4& m) const { return glm::length(glm::vec3(m[3] - truth.model[3])); }
};

TEST_F(MultiviewPnP, NoisyPoseComesBackWithinATenthOfADegree)
{
    // The 200 points carry noise of 0.5 given to pairsOf.
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(200, 0.5f, rng), rng, 0.5f);
    // The robust bundle runs with the default (empty) flags, so all six parameters are free.
    const glm::mat4 result =
        cn::pnp::solvePnP(pairs, startMvp(), {}, lm::buildHuberAndTukeyBundle(), {}, SmoothingConfig{});
    // A tenth of a degree, and a translation within 0.5% of the camera distance.
    EXPECT_LT(pnptest::rotationAngle(result, truth.model), 0.1 * kDegree);
    EXPECT_LT(translationError(result), 0.005 * distance());
}

TEST_F(MultiviewPnP, EulerParametrisationHoldsSingleAngles)
{
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(50, 0.5f, rng), rng);
    // One flag per parameter; only the second, an angle, is held.
    const std::vector<bool> flags{false, true, false, false, false, false};
    const glm::mat4 result = cn::pnp::solvePnP(pairs, startMvp(), flags, {nullptr}, {}, SmoothingConfig{});
    double before[6];
    double after[6];
    // With false the six values are read in the parametrisation this test checks, so index 1 is
    // the held angle.
    cn::pnp::detail::matrixToRotationTranslationVec(start, false, before);
    cn::pnp::detail::matrixToRotationTranslationVec(result, false, after);
    EXPECT_NEAR(after[1], before[1], 1e-6);
    // The first angle must have moved, which shows the solver actually ran.
    EXPECT_GT(std::abs(after[0] - before[0]), 1e-4); // the free angles moved
}

TEST_F(MultiviewPnP, NothingToOptimiseGivesTheStartBack)
{
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(20, 0.5f, rng), rng);
    // Scaling by 2 cannot survive the six pose parameters. A result equal to the unscaled start
    // shows the pose went through them.
    const glm::mat4 scaled = glm::scale(start, glm::vec3(2.0f));
    cn::scene::Mvp mvp = startMvp();
    mvp.model = scaled;
    // All six held, or no loss at all: no run; the start comes back through the parameters, unscaled.
    const glm::mat4 held = cn::pnp::solvePnP(pairs, mvp, std::vector<bool>(6, true), {nullptr}, {}, {});
    // An empty loss list means no run at all.
    const glm::mat4 noRun = cn::pnp::solvePnP(pairs, mvp, {}, Losses{}, {}, {});
    EXPECT_LT(testsupport::maxAbsDifference(held, start), 1e-5);
    EXPECT_LT(testsupport::maxAbsDifference(noRun, start), 1e-5);

    // One null loss is one plain least-squares run, which fits exact data.
    const glm::mat4 plain = cn::pnp::solvePnP(pairs, mvp, {}, {nullptr}, {}, {});
    // 1e-5 radians: with noise-free pairs, one least-squares run reaches the truth.
    EXPECT_LT(pnptest::rotationAngle(plain, truth.model), 1e-5);
}

TEST_F(MultiviewPnP, SmoothingReferencesStayAtTheFirstStart)
{
    // Heavy depth smoothing keeps the pose between start and truth. A second run has the same
    // objective (references at the first start) and so the same minimum; references moved to the
    // first run's end would let the second run drift on towards the truth.
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(50, 0.5f, rng), rng);
    cn::scene::Mvp far = startMvp();
    // The start sits half a unit along z from the truth, so it differs mainly in depth.
    far.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -0.5f)) * truth.model;
    // Only the first smoothing value is set, at a heavy 600.
    const SmoothingConfig smoothing{600.0f, 0.0f, 0.0f, 0.0f};
    const glm::mat4 once = cn::pnp::solvePnP(pairs, far, {}, {nullptr}, {}, smoothing);
    // Two null losses give two runs with the same references.
    const glm::mat4 twice = cn::pnp::solvePnP(pairs, far, {}, {nullptr, nullptr}, {}, smoothing);
    const double depthStart = pnptest::cameraPoint(far, glm::vec3(0.0f)).z;
    const double depthTruth = pnptest::cameraPoint(truth, glm::vec3(0.0f)).z;
    const double depthOnce =
        pnptest::cameraPoint(pnptest::mvpOf(once, truth.view, truth.projection), glm::vec3(0.0f)).z;
    const double depthTwice =
        pnptest::cameraPoint(pnptest::mvpOf(twice, truth.view, truth.projection), glm::vec3(0.0f)).z;
    // With a 0.05 tolerance, the smoothed pose has reached neither the truth nor stayed at the
    // start.
    EXPECT_GT(std::abs(depthOnce - depthTruth), 0.05);
    EXPECT_GT(std::abs(depthOnce - depthStart), 0.05);
    // If the second run moved on by more than 1e-3, its references would have followed the first
    // run's result.
    EXPECT_NEAR(depthTwice, depthOnce, 1e-3) << depthStart << " " << depthOnce << " " << depthTruth;
}

TEST_F(MultiviewPnP, FocalLengthEstimationFindsTheFocalLength)
{
    // Strong perspective: a model a metre across, two metres away.
    cn::scene::Mvp close = truth;
    // The camera is about 2.08 units from the origin, so the 0.5-unit cloud shows strong
    // perspective.
    close.view = glm::lookAt(glm::vec3(0.5f, 0.3f, 2.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    close.viewInverse = glm::inverse(close.view);
    const std::vector<PointPair> pairs = pnptest::pairsOf(close, pnptest::cloud(60, 0.5f, rng), rng);
    cn::scene::Mvp mvp = close;
    mvp.model = start;
    // The focal length starts 20% off, at 1800 against the true 1500.
    mvp.projection = pnptest::projection(1800.0f);
    const auto [model, focalLength] =
        cn::pnp::solvePnPWithFocalLengthEstimation(pairs, mvp, {}, {nullptr, nullptr}, {}, SmoothingConfig{});
    // The estimate must land within 1% of 1500.
    EXPECT_NEAR(focalLength, 1500.0, 15.0);
    EXPECT_LT(pnptest::rotationAngle(model, truth.model), 0.1 * kDegree);
}

TEST_F(MultiviewPnP, FocalLengthStaysWithinItsBounds)
{
    // A scene made with a 60-pixel focal length: the estimate stops at the lower bound 100.
    cn::scene::Mvp wide = truth;
    // Truth uses 60 and the start uses 400. The result must stop in [100, 110), at the lower
    // bound.
    wide.projection = pnptest::projection(60.0f);
    const std::vector<PointPair> pairs = pnptest::pairsOf(wide, pnptest::cloud(40, 0.5f, rng), rng);
    cn::scene::Mvp mvp = wide;
    mvp.projection = pnptest::projection(400.0f);
    const double focalLength =
        cn::pnp::solvePnPWithFocalLengthEstimation(pairs, mvp, {}, {nullptr, nullptr}, {}, {}).second;
    EXPECT_GE(focalLength, 100.0);
    EXPECT_LT(focalLength, 110.0);
}

TEST_F(MultiviewPnP, ShortFlagListsLeaveTheRestFree)
{
    // Four flags: rotation and x held; y, z and the focal length free.
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(40, 0.5f, rng), rng);
    const auto [model, focalLength] = cn::pnp::solvePnPWithFocalLengthEstimation(
        pairs, startMvp(), {true, true, true, true}, {nullptr}, {}, SmoothingConfig{});
    // Parameter order is three rotation values, then x, y, z, so four flags hold the rotation and
    // x. The free seventh value, the focal length, must move away from 1500.
    EXPECT_LT(pnptest::rotationAngle(model, start), 1e-6);
    EXPECT_FLOAT_EQ(model[3].x, start[3].x);
    EXPECT_NE(model[3].y, start[3].y);
    EXPECT_NE(model[3].z, start[3].z);
    EXPECT_NE(focalLength, 1500.0);
}

TEST_F(MultiviewPnP, DirectSearchFindsAFarFocalLength)
{
    cn::scene::Mvp close = truth;
    close.view = glm::lookAt(glm::vec3(0.5f, 0.3f, 2.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    close.viewInverse = glm::inverse(close.view);
    const std::vector<PointPair> pairs = pnptest::pairsOf(close, pnptest::cloud(60, 0.5f, rng), rng);
    std::vector<View> views(1);
    views[0].view = close.view;
    views[0].projection = close.projection;
    // The point pairs are split into the view's object and image lists.
    cn::pnp::buildObjImgPoints(pairs, views[0].objectPoints, views[0].imagePoints);

    cn::scene::Mvp mvp = close;
    mvp.model = start;
    // The start is 100 times the true focal length, far beyond a local search.
    mvp.projection = pnptest::projection(150000.0f);
    // The second argument picks view 0 as the current view.
    const auto [model, focalLength] = cn::pnp::solvePnPWithFocalLengthDirectSearch(views, 0, mvp, {});
    EXPECT_NEAR(focalLength, 1500.0, 15.0);
    EXPECT_LT(pnptest::rotationAngle(model, truth.model), 0.1 * kDegree);
}

TEST_F(MultiviewPnP, TwoViewsRecoverOnePose)
{
    // Three points in each of two views pin the pose down only together.
    const glm::mat4 otherView = glm::lookAt(glm::vec3(-2.5f, 1.0f, 1.5f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    const cn::scene::Mvp second = pnptest::mvpOf(truth.model, otherView, pnptest::projection(900.0f));
    std::vector<View> views(2);
    // The two cameras are picked by index in the loop.
    const cn::scene::Mvp* cameras[] = {&truth, &second};
    for (int v = 0; v < 2; ++v) {
        views[v].view = cameras[v]->view;
        views[v].projection = cameras[v]->projection;
        // Three points per view: each view alone leaves the pose undetermined.
        cn::pnp::buildObjImgPoints(pnptest::pairsOf(*cameras[v], pnptest::cloud(3, 0.5f, rng), rng),
                                   views[v].objectPoints, views[v].imagePoints);
    }
    // View 1, the 900-pixel camera, is the current view here; the model pose is shared by both
    // views.
    const glm::mat4 result = cn::pnp::solvePnP(views, 1, start, {}, {nullptr}, SmoothingConfig{});
    EXPECT_LT(pnptest::rotationAngle(result, truth.model), 1e-4);
    EXPECT_LT(translationError(result), 1e-4);
}

TEST_F(MultiviewPnP, OtherViewsDoNotDependOnTheFocalLength)
{
    std::vector<View> views(2);
    for (View& view : views) {
        view.view = truth.view;
        view.projection = truth.projection;
        cn::pnp::buildObjImgPoints(pnptest::pairsOf(truth, pnptest::cloud(5, 0.5f, rng), rng, 1.0f), view.objectPoints,
                                   view.imagePoints);
    }
    std::vector<double> params(6);
    // The seventh parameter, at index 6, is the focal length, 1500.
    cn::pnp::detail::matrixToRotationTranslationVec(start, true, params.data());
    params.push_back(1500.0);
    const std::vector<bool> flags(7, false);
    const lm::ParametersFixer fixer(params, flags);
    const lm::ParametersFixer fixerWithoutFl = cn::pnp::detail::getFixerWithoutFl(params, flags);
    // Removing the focal length leaves the six pose parameters free.
    EXPECT_EQ(fixerWithoutFl.notFixedSize(), 6u);
    const auto objective = cn::pnp::buildMultiviewPnPObjective(views, 0, true, fixer, fixerWithoutFl, true, nullptr);
    ASSERT_EQ(objective->paramCount(), 7u);
    // 2 views × 5 points × 2 image coordinates = 20 residuals; rows 0–9 belong to view 0, the
    // current view.
    ASSERT_EQ(objective->measurementCount(), 20u);

    const cv::Mat_<double> jacobian = lmtest::analyticJacobian(*objective, params);
    // Column 6 is the focal length. Only the current view's rows may depend on it.
    EXPECT_GT(cv::countNonZero(jacobian(cv::Rect(6, 0, 1, 10))), 0); // the current view
    EXPECT_EQ(cv::countNonZero(jacobian(cv::Rect(6, 10, 1, 10))), 0); // the other view

    const std::vector<double> before = lmtest::residualsAt(*objective, params);
    // Changing the focal length from 1500 to 2500 must change exactly the first ten residuals.
    params[6] = 2500.0;
    const std::vector<double> after = lmtest::residualsAt(*objective, params);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NE(before[i], after[i]) << i;
    for (std::size_t i = 10; i < 20; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
}

TEST_F(MultiviewPnP, FlagListsOfAnotherLengthAreFittedToTheParameters)
{
    // A seventh flag on a six-parameter problem is ignored, a short list leaves the rest free;
    // neither trips the fixer's one-flag-per-parameter contract.
    const std::vector<PointPair> pairs = pnptest::pairsOf(truth, pnptest::cloud(30, 0.5f, rng), rng);
    // The seventh flag has no parameter to hold. The sixth holds z, so z stays exactly at the
    // start while x moves.
    const glm::mat4 seven =
        cn::pnp::solvePnP(pairs, startMvp(), {false, false, false, false, false, true, true}, {nullptr}, {}, {});
    EXPECT_FLOAT_EQ(seven[3].z, start[3].z);
    EXPECT_NE(seven[3].x, start[3].x);
    // Two flags hold only the first two angles; the translation stays free.
    const glm::mat4 two = cn::pnp::solvePnP(pairs, startMvp(), {true, true}, {nullptr}, {}, {});
    EXPECT_NE(two[3].z, start[3].z);
}

TEST(GetFixerWithoutFl, DropsTheFocalLength)
{
    // Six pose values, then 700 in the focal-length slot.
    const std::vector<double> seven{1, 2, 3, 4, 5, 6, 700};
    const lm::ParametersFixer matching =
        cn::pnp::detail::getFixerWithoutFl(seven, {true, false, false, false, false, true, false});
    // The seventh value is dropped. Flags 0 and 5 hold two of the six, leaving 4 free.
    EXPECT_EQ(matching.initialAllParams(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(matching.notFixedSize(), 4u);
    // Flags of another length fix nothing.
    EXPECT_EQ(cn::pnp::detail::getFixerWithoutFl(seven, {true, true}).notFixedSize(), 6u);
    // Six entries pass through.
    EXPECT_EQ(
        cn::pnp::detail::getFixerWithoutFl({1, 2, 3, 4, 5, 6}, {true, true, true, false, false, false}).notFixedSize(),
        3u);
}

// A view whose object and image point counts differ is rejected. The second call rejects view
// index 1 when only one view exists.
TEST(MultiviewPnPArguments, RejectsViewsThatCannotBeRead)
{
    std::vector<View> views(1);
    views[0].objectPoints.resize(3);
    views[0].imagePoints.resize(2);
    EXPECT_THROW(cn::pnp::solvePnP(views, 0, glm::mat4(1.0f), {}, {nullptr}, {}), std::invalid_argument);
    views[0].imagePoints.resize(3);
    EXPECT_THROW(cn::pnp::solvePnP(views, 1, glm::mat4(1.0f), {}, {nullptr}, {}), std::invalid_argument);
}

} // namespace
