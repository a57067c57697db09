// One-point, two-point and EPnP solvers on synthetic views with known poses.
#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "PnpScene.h"
#include "cn/pnp/SingleViewSolvers.h"

namespace {

using cn::pnp::PointPair;

class SingleView : public ::testing::Test {
protected:
    cn::scene::Mvp mvp = pnptest::mvpOf(pnptest::rigid({1, -1, 0.5f}, 0.4f, {0.1f, -0.2f, 0.0f}), pnptest::someView(),
                                        pnptest::projection(1500.0f));

    // The pair of a model point with an image position `offset` pixels from its projection.
    PointPair offsetPair(const glm::vec3& point, const glm::vec2& offset) const
    {
        return {pnptest::project(mvp, point) + offset, point};
    }

    // The result's camera matrix with the bundle's view and projection.
    cn::scene::Mvp with(const glm::mat4& model) const { return pnptest::mvpOf(model, mvp.view, mvp.projection); }
};

TEST_F(SingleView, OnePointLandsExactlyAtUnchangedDepthAndRotation)
{
    const PointPair pair = offsetPair({0.2f, 0.3f, -0.1f}, {40.0f, -25.0f});
    const glm::mat4 result = cn::pnp::solveP1P(pair, mvp);

    const glm::vec2 landed = pnptest::project(with(result), pair.objectPoint);
    EXPECT_NEAR(landed.x, pair.imagePoint.x, 1e-3);
    EXPECT_NEAR(landed.y, pair.imagePoint.y, 1e-3);
    EXPECT_NEAR(pnptest::cameraPoint(with(result), pair.objectPoint).z, pnptest::cameraPoint(mvp, pair.objectPoint).z,
                1e-5);
    EXPECT_LT(pnptest::rotationAngle(result, mvp.model), 1e-6);
}

TEST_F(SingleView, OnePointAlreadyInPlaceKeepsTheModel)
{
    const glm::mat4 result = cn::pnp::solveP1P(offsetPair({0.2f, 0.3f, -0.1f}, {0.0f, 0.0f}), mvp);
    EXPECT_LT(testsupport::maxAbsDifference(result, mvp.model), 1e-5);
}

TEST_F(SingleView, TwoExactPointsKeepTheModel)
{
    const glm::mat4 result =
        cn::pnp::solveP2P(offsetPair({0.2f, 0.3f, -0.1f}, {0, 0}), offsetPair({-0.3f, 0.1f, 0.2f}, {0, 0}), mvp);
    EXPECT_LT(testsupport::maxAbsDifference(result, mvp.model), 5e-5);
}

TEST_F(SingleView, TwoPointsKeepTheBetterOneAndLandTheOther)
{
    const glm::vec3 exactPoint(0.2f, 0.3f, -0.1f);
    const glm::vec3 offPoint(-0.3f, 0.1f, 0.2f);
    // The exact pair is the anchor whether it comes first or second.
    for (bool exactFirst : {true, false}) {
        const PointPair exact = offsetPair(exactPoint, {0, 0});
        const PointPair off = offsetPair(offPoint, {30.0f, 18.0f});
        const glm::mat4 result = exactFirst ? cn::pnp::solveP2P(exact, off, mvp) : cn::pnp::solveP2P(off, exact, mvp);
        const cn::scene::Mvp solved = with(result);
        const glm::vec2 anchor = pnptest::project(solved, exactPoint);
        const glm::vec2 other = pnptest::project(solved, offPoint);
        EXPECT_NEAR(anchor.x, exact.imagePoint.x, 2e-3);
        EXPECT_NEAR(anchor.y, exact.imagePoint.y, 2e-3);
        EXPECT_NEAR(other.x, off.imagePoint.x, 2e-2);
        EXPECT_NEAR(other.y, off.imagePoint.y, 2e-2);
        EXPECT_NEAR(glm::determinant(glm::mat3(result)), 1.0f, 1e-5);
    }
}

TEST_F(SingleView, TwoPointsBothOffShiftTheAnchorFirst)
{
    const PointPair slightlyOff = offsetPair({0.2f, 0.3f, -0.1f}, {2.0f, -1.0f});
    const PointPair farOff = offsetPair({-0.3f, 0.1f, 0.2f}, {-35.0f, 20.0f});
    const cn::scene::Mvp solved = with(cn::pnp::solveP2P(farOff, slightlyOff, mvp));
    for (const PointPair& pair : {slightlyOff, farOff}) {
        const glm::vec2 landed = pnptest::project(solved, pair.objectPoint);
        EXPECT_NEAR(landed.x, pair.imagePoint.x, 2e-2);
        EXPECT_NEAR(landed.y, pair.imagePoint.y, 2e-2);
    }
}

TEST_F(SingleView, EqualErrorsAnchorTheSecondPair)
{
    // A point on the optical axis projects to the exact frame centre, so both offsets give the same
    // error; the same model point twice is also the degenerate case, which gives the one-point shift.
    mvp.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 0.0f));
    mvp.view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
    mvp.viewInverse = glm::inverse(mvp.view);
    const glm::vec3 point(0.0f);
    ASSERT_EQ(pnptest::project(mvp, point), glm::vec2(960.0f, 540.0f));
    const PointPair first{{963.0f, 540.0f}, point};
    const PointPair second{{957.0f, 540.0f}, point};

    const glm::mat4 result = cn::pnp::solveP2P(first, second, mvp);
    EXPECT_LT(testsupport::maxAbsDifference(result, cn::pnp::solveP1P(second, mvp)), 1e-6);
    EXPECT_NEAR(pnptest::project(with(result), point).x, 957.0f, 1e-3);
}

TEST_F(SingleView, PointsOnOneCameraRayGiveTheOnePointShift)
{
    const glm::vec3 near(0.1f, 0.1f, 0.1f);
    // A second model point straight behind the first as the camera sees it.
    const glm::vec3 cameraNear = pnptest::cameraPoint(mvp, near);
    const glm::vec3 far = glm::vec3(glm::inverse(mvp.view * mvp.model) * glm::vec4(cameraNear * 1.5f, 1.0f));
    const PointPair anchor = offsetPair(near, {3.0f, 1.0f});
    const PointPair other = offsetPair(far, {-40.0f, 25.0f});
    const glm::mat4 result = cn::pnp::solveP2P(anchor, other, mvp);
    EXPECT_LT(testsupport::maxAbsDifference(result, cn::pnp::solveP1P(anchor, mvp)), 1e-6);
}

TEST_F(SingleView, EPnPReturnsTheGeneratingModel)
{
    std::mt19937 rng(7);
    const glm::mat4 truth = mvp.model;
    for (int count : {5, 6, 30}) {
        const std::vector<PointPair> pairs = pnptest::pairsOf(mvp, pnptest::cloud(count, 0.5f, rng), rng);
        cn::scene::Mvp start = mvp;
        start.model = pnptest::rigid({0, 1, 1}, 0.2f, {0.1f, 0.05f, -0.1f}) * truth;
        const glm::mat4 result = cn::pnp::solveEPnP(pairs, start);
        EXPECT_LT(pnptest::rotationAngle(result, truth), 1e-4) << count;
        EXPECT_LT(glm::length(glm::vec3(result[3] - truth[3])), 1e-4) << count;
    }
}

TEST_F(SingleView, EPnPWithFourPairsKeepsAFittingModel)
{
    // Four pairs leave OpenCV's EPnP a four-dimensional null space that it only approximates, so
    // the minimal case keeps a fitting model only roughly (about 1 % of the distance here).
    std::mt19937 rng(9);
    const std::vector<PointPair> pairs = pnptest::pairsOf(mvp, pnptest::cloud(4, 0.5f, rng), rng);
    const glm::mat4 result = cn::pnp::solveEPnP(pairs, mvp);
    EXPECT_LT(pnptest::rotationAngle(result, mvp.model), 0.02);
    EXPECT_LT(glm::length(glm::vec3(result[3] - mvp.model[3])), 0.03);
}

TEST_F(SingleView, EPnPNeedsFourPairs)
{
    std::mt19937 rng(8);
    const std::vector<PointPair> pairs = pnptest::pairsOf(mvp, pnptest::cloud(3, 0.5f, rng), rng);
    EXPECT_THROW(cn::pnp::solveEPnP(pairs, mvp), cv::Exception);
}

} // namespace
