// Reprojection objective: residuals and analytic Jacobians against finite differences, the w clamp
// and the focal-length stub.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "../LmTestSupport.h"
#include "PnpScene.h"
#include "cn/pnp/PnPObjective.h"
#include "cn/pnp/PoseParameters.h"
#include "lm/ParametersFixer.h"

namespace {

using cn::pnp::ObjectiveWithStubbedFl;
using cn::pnp::PnPObjective;

// Points seen by a camera with a skewed aspect, and a pose that does not fit them exactly.
class PnPObjectiveTest : public ::testing::Test {
protected:
    // Builds the data in a fixed order: seeded generator, true camera, noisy pairs, then a model
    // moved off the truth.
    PnPObjectiveTest()
    {
        // Seed 3 gives the same six-point cloud and pixel noise on every run with the same
        // standard library, so the tolerances below stay reproducible.
        std::mt19937 rng(3);
        // Aspect 1.1 makes the x and y pixel scales differ; the focal-column test reads it back
        // from the projection's diagonal.
        const cn::scene::Mvp truth = pnptest::mvpOf(pnptest::rigid({1, 2, -1}, 0.5f, {0.1f, 0.2f, -0.3f}),
                                                    pnptest::someView(), pnptest::projection(1400.0f, 1.1f));
        // Each pair is split into two parallel vectors, so index i in both refers to the same
        // point; noise 2.0 is the sigma in pixels.
        for (const cn::pnp::PointPair& pair : pnptest::pairsOf(truth, pnptest::cloud(6, 0.6f, rng), rng, 2.0f)) {
            objectPoints.push_back(pair.objectPoint);
            imagePoints.push_back(pair.imagePoint);
        }
        view = truth.view;
        projection = truth.projection;
        // Left-multiplying a second rigid motion keeps the model rigid, so it still maps to six
        // pose parameters, but it no longer matches the noisy pairs.
        model = pnptest::rigid({0, 1, 1}, 0.1f, {0.05f, 0.0f, 0.02f}) * truth.model;
    }

    // The full parameter vector of the model, with the focal length appended when asked.
    std::vector<double> fullParams(bool rodrigues, bool withFocalLength) const
    {
        std::vector<double> params(6);
        // Fills the six slots, rotation first and translation last, in the form chosen by the
        // flag.
        cn::pnp::detail::matrixToRotationTranslationVec(model, rodrigues, params.data());
        // The seventh parameter, 1250, differs from the 1400 the projection was built with.
        if (withFocalLength)
            params.push_back(1250.0);
        return params;
    }

    std::vector<glm::vec3> objectPoints;
    std::vector<glm::vec2> imagePoints;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 model{1.0f};
};

TEST_F(PnPObjectiveTest, AnalyticJacobianMatchesFiniteDifferences)
{
    // Flags hold six entries, seven when the focal length is appended, or none.
    struct Case {
        bool rodrigues;
        std::vector<bool> flags;
        bool withFocalLength;
    };
    // Covers both parametrisations, no flags, one or two flags, and the focal column alone or with
    // every pose flag set.
    const Case cases[] = {
        {true, {}, false},
        {false, {}, false},
        {false, {true, false, false, false, false, false}, false},
        {true, {false, false, false, true, false, true}, false},
        {true, {}, true},
        {false, {false, true, false, false, true, false, false}, true},
        {true, {true, true, true, true, true, true, false}, true},
    };
    for (const Case& c : cases) {
        const std::vector<double> full = fullParams(c.rodrigues, c.withFocalLength);
        const lm::ParametersFixer fixer(full, c.flags);
        const PnPObjective objective(objectPoints, imagePoints, view, projection, fixer, c.rodrigues);
        // Two measurements per point, its x then its y.
        ASSERT_EQ(objective.paramCount(), fixer.notFixedSize());
        ASSERT_EQ(objective.measurementCount(), 2 * objectPoints.size());

        // Both Jacobians are taken over the free subset only, so their column counts equal the
        // free count.
        const std::vector<double> free = fixer.separateNotFixedParams(full);
        const cv::Mat_<double> analytic = lmtest::analyticJacobian(objective, free);
        const cv::Mat_<double> numeric = lmtest::numericJacobian(objective, free, 1e-6);
        // Pixel derivatives reach thousands per radian; compare relative to the largest.
        const double scale = cv::norm(numeric, cv::NORM_INF);
        // The tolerance scales with the largest entry: if that is 3000, the two may differ by up
        // to 0.03.
        EXPECT_LT(lmtest::maxAbsDiff(analytic, numeric), 1e-5 * scale)
            << "rodrigues " << c.rodrigues << ", free " << free.size() << ", focal " << c.withFocalLength;
    }
}

TEST_F(PnPObjectiveTest, FittingPoseGivesZeroResidualsInPointOrder)
{
    // Projecting through the perturbed model itself gives image points it fits exactly, so every
    // residual is zero up to float rounding.
    const cn::scene::Mvp mvp = pnptest::mvpOf(model, view, projection);
    std::vector<glm::vec2> exact;
    for (const glm::vec3& p : objectPoints)
        exact.push_back(pnptest::project(mvp, p));
    const std::vector<double> full = fullParams(true, false);
    const lm::ParametersFixer fixer(full, {});
    const PnPObjective objective(objectPoints, exact, view, projection, fixer, true);
    // The full vector serves as the free one here, which matches only because no flag is set.
    for (double r : lmtest::residualsAt(objective, full))
        EXPECT_NEAR(r, 0.0, 1e-3);

    // Moving image point 1 right by 3 pixels and up by 2 shows up as residuals 2 and 3.
    std::vector<glm::vec2> moved = exact;
    // Point 1 owns residuals 2 and 3. Their signs show each residual is the projection minus the
    // observed point: +3 in x gives -3, and -2 in y gives +2.
    moved[1] += glm::vec2(3.0f, -2.0f);
    const PnPObjective movedObjective(objectPoints, moved, view, projection, fixer, true);
    const std::vector<double> residuals = lmtest::residualsAt(movedObjective, full);
    EXPECT_NEAR(residuals[2], -3.0, 1e-3);
    EXPECT_NEAR(residuals[3], 2.0, 1e-3);
}

TEST_F(PnPObjectiveTest, FocalColumnHoldsCameraCoordinatesOverW)
{
    const std::vector<double> full = fullParams(true, true);
    const lm::ParametersFixer fixer(full, {});
    const PnPObjective objective(objectPoints, imagePoints, view, projection, fixer, true);
    const cv::Mat_<double> jacobian = lmtest::analyticJacobian(objective, full);
    ASSERT_EQ(jacobian.cols, 7);
    // The ratio of the y and x scales on the projection diagonal, 1.1 for this fixture.
    const double aspect = projection[1][1] / projection[0][0];
    // Rebuilds the camera-space transform from the same Rodrigues vector the Jacobian was taken
    // at, not from the fixture matrix.
    const glm::mat4 modelView = view * cn::pnp::detail::rotationTranslationVecToMatrix(full.data(), true);
    for (std::size_t i = 0; i < objectPoints.size(); ++i) {
        const glm::vec4 a = modelView * glm::vec4(objectPoints[i], 1.0f);
        const double w = -a.z; // the pixel projection's w
        // The x row's focal derivative is x over w, and the y row is scaled by the aspect; camera
        // point (0.2, 0.1, -2) gives 0.1 and 0.055.
        EXPECT_NEAR(jacobian(int(2 * i), 6), a.x / w, 1e-5);
        EXPECT_NEAR(jacobian(int(2 * i + 1), 6), a.y * aspect / w, 1e-5);
    }
}

TEST(PnPObjectiveClamp, NearZeroWKeepsItsSign)
{
    // Points at camera depth +-2^-25 under an identity view and pose: w = -z is clamped to
    // +-2^-23 with the sign of w, and an exact zero becomes positive.
    const double tiny = std::ldexp(1.0, -25);
    // 2^-25 is four times smaller than the clamp, so all three points fall inside it.
    const double minW = std::ldexp(1.0, -23);
    const std::vector<glm::vec3> points{{0.5f, 0.0f, float(-tiny)}, {0.5f, 0.0f, float(tiny)}, {0.5f, 0.0f, 0.0f}};
    const std::vector<glm::vec2> image(3, glm::vec2(0.0f));
    const glm::mat4 projection = pnptest::projection(1000.0f);
    const std::vector<double> full(6, 0.0);
    const lm::ParametersFixer fixer(full, {});
    const PnPObjective objective(points, image, glm::mat4(1.0f), projection, fixer, true);
    const std::vector<double> residuals = lmtest::residualsAt(objective, full);
    for (int i = 0; i < 3; ++i) {
        // Recomputed in double so the expected value does not depend on float rounding of the
        // projection.
        const glm::dvec4 h = glm::dmat4(projection) * glm::dvec4(glm::dvec3(points[i]), 1.0);
        // Only the sign of the unclamped w is kept; its size is replaced by the clamp.
        const double w = h.w < 0.0 ? -minW : minW;
        // Each residual is h.x times 2^23 in magnitude, large but finite, because the image points
        // are zero.
        EXPECT_DOUBLE_EQ(residuals[2 * i], h.x / w) << i;
    }
    EXPECT_LT(residuals[2], 0.0); // w > 0 for the point in front
    EXPECT_GT(residuals[0], 0.0);
    EXPECT_GT(residuals[4], 0.0);
}

TEST_F(PnPObjectiveTest, StubbedViewIgnoresTheFocalLength)
{
    std::vector<double> full = fullParams(true, true);
    const lm::ParametersFixer fixerWithFl(full, {});
    // The inner objective sees only the six pose parameters; the focal value is dropped.
    const lm::ParametersFixer fixer(std::vector<double>(full.begin(), full.end() - 1), {});
    auto inner = std::make_shared<PnPObjective>(objectPoints, imagePoints, view, projection, fixer, true);
    // The wrapper claims one extra parameter and the same measurement count as the inner
    // objective.
    const ObjectiveWithStubbedFl stubbed(inner, inner->paramCount() + 1, inner->measurementCount());
    ASSERT_EQ(stubbed.paramCount(), 7u);

    const cv::Mat_<double> jacobian = lmtest::analyticJacobian(stubbed, full);
    EXPECT_EQ(cv::countNonZero(jacobian.col(6)), 0);
    // The first six columns must match the inner Jacobian exactly, not just within a tolerance.
    EXPECT_EQ(lmtest::maxAbsDiff(jacobian.colRange(0, 6), lmtest::analyticJacobian(*inner, fixer.initialAllParams())),
              0.0);

    const std::vector<double> before = lmtest::residualsAt(stubbed, full);
    // Tripling the focal value must leave every residual bit-for-bit the same.
    full[6] *= 3.0;
    EXPECT_EQ(lmtest::residualsAt(stubbed, full), before);
}

} // namespace
