#include "rg/RiggedGeoLMObjective.h"
#include "rg/RiggedGeoLMObjectiveWithSmoothing.h"
#include "rg/RiggedGeoSolver.h"

#include "RigScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using rg::DecomposedTransformation;
using Jacobian = lm::detail::MatrixCv<double>;

std::vector<double> residualsAt(const lm::ObjectiveFunctionI<Jacobian>& objective, const std::vector<double>& params)
{
    std::vector<double> residuals(objective.measurementCount(), 0.0);
    Jacobian unused;
    objective.computeView(params, residuals, unused, false);
    return residuals;
}

// Forward differences with step 0.01, each from a full re-evaluation of the objective.
cv::Mat_<double> bruteForceJacobian(const lm::ObjectiveFunctionI<Jacobian>& objective,
                                    const std::vector<double>& params)
{
    const std::vector<double> base = residualsAt(objective, params);
    cv::Mat_<double> j(static_cast<int>(base.size()), static_cast<int>(params.size()), 0.0);
    for (std::size_t c = 0; c < params.size(); ++c) {
        std::vector<double> moved = params;
        moved[c] += 0.01;
        const std::vector<double> r = residualsAt(objective, moved);
        for (std::size_t i = 0; i < base.size(); ++i)
            j(static_cast<int>(i), static_cast<int>(c)) = (r[i] - base[i]) * 100.0;
    }
    return j;
}

Jacobian jacobianAt(const lm::ObjectiveFunctionI<Jacobian>& objective, const std::vector<double>& params,
                    std::vector<double>* residuals = nullptr)
{
    std::vector<double> r(objective.measurementCount(), 0.0);
    Jacobian j = objective.initializeJacobian();
    j.setTo(-7.0); // stale values from an earlier evaluation must not survive
    EXPECT_TRUE(objective.computeView(params, r, j, true));
    if (residuals)
        *residuals = r;
    return j;
}

std::vector<DecomposedTransformation> chainPose(std::size_t bones)
{
    std::vector<DecomposedTransformation> pose{{glm::vec3(0.1f, -0.2f, 0.05f), glm::vec3(0.2f, -0.1f, 0.3f)}};
    for (std::size_t b = 0; b < bones; ++b)
        pose.push_back(
            {glm::vec3(0.15f, -0.1f * static_cast<float>(b), 0.3f), glm::vec3(b == 0 ? 0.0f : 1.0f, 0.0f, 0.0f)});
    return pose;
}

class RiggedObjective : public ::testing::Test {
protected:
    static constexpr std::size_t kBones = 3;
    wn::geo::RiggedGeo rig = rigscene::chainRig(kBones, true);
    glm::mat4 initialGlobal = rigscene::translation(0.0f, 0.2f, -0.5f);
    rigscene::Camera camera = rigscene::cameraFor(kBones);
    std::vector<wn::geo::SurfacePoint> points = rigscene::sampleSurface(rig, 60, 7);
    std::vector<DecomposedTransformation> pose = chainPose(kBones);
    std::vector<glm::vec2> image;

    void SetUp() override
    {
        for (const glm::dvec2& p : rigscene::project(rig, initialGlobal, camera, pose, points))
            image.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }

    rg::RiggedGeoLMObjective objective(std::vector<bool> mask, std::vector<double> fixed) const
    {
        return rg::RiggedGeoLMObjective(rig, glm::dmat4(initialGlobal),
                                        glm::dmat4(camera.projection) * glm::dmat4(camera.view), points, image,
                                        std::move(fixed), std::move(mask));
    }
};

TEST_F(RiggedObjective, ResidualsVanishAtThePoseThatMadeTheImage)
{
    const auto o = objective({}, {});
    EXPECT_EQ(o.paramCount(), 24u);
    EXPECT_EQ(o.measurementCount(), 2 * points.size());
    for (double r : residualsAt(o, rg::detail::decomposedTransformationsToParams(pose)))
        EXPECT_NEAR(r, 0.0, 2e-3);
}

TEST_F(RiggedObjective, JacobianIsTheForwardDifferenceOfAFullReposeAndZeroForPointsTheBoneDoesNotMove)
{
    // Hold the first bone's translation and one global angle; the rest is free.
    std::vector<bool> mask(24, false);
    std::vector<double> full = rg::detail::decomposedTransformationsToParams(pose);
    std::vector<double> fixed;
    std::vector<double> freeParams;
    for (std::size_t i = 0; i < full.size(); ++i) {
        mask[i] = i == 1 || (i >= 9 && i <= 11);
        (mask[i] ? fixed : freeParams).push_back(full[i]);
    }
    // Away from the image pose, so that no column is trivially small.
    for (double& p : freeParams)
        p += 0.03;
    const auto o = objective(mask, fixed);
    ASSERT_EQ(o.paramCount(), freeParams.size());

    const Jacobian j = jacobianAt(o, freeParams);
    const cv::Mat_<double> expected = bruteForceJacobian(o, freeParams);
    // Relative transforms reproduce the globals to the last bits; a point rounded to float the
    // other way moves by one float step, times 100.
    for (int r = 0; r < j.rows; ++r)
        for (int c = 0; c < j.cols; ++c)
            ASSERT_NEAR(j(r, c), expected(r, c), 0.05 + 1e-6 * std::abs(expected(r, c))) << r << ", " << c;

    // The last bone (free columns 14..19) moves only the points on the last stretch.
    const auto& influences = rig.bindCopy().influences;
    for (std::size_t i = 0; i < points.size(); ++i) {
        bool followsLastBone = false;
        for (int k = 0; k < 3; ++k)
            for (const auto& influence : influences[points[i].pointIds[k]])
                followsLastBone = followsLastBone || influence.boneIdx == 2;
        if (followsLastBone)
            continue;
        for (int c = 14; c < 20; ++c)
            EXPECT_EQ(j(static_cast<int>(2 * i), c), 0.0) << i;
    }
}

// A small scene for the smoothing rows: a two-bone chain seen through a turned camera.
class RiggedSmoothing : public ::testing::Test {
protected:
    wn::geo::SceneHolder scene{rigscene::chainRig(2, false), glm::mat4(1.0f)};
    rg::View view;
    std::vector<DecomposedTransformation> start = chainPose(2);

    void SetUp() override
    {
        const rigscene::Camera camera = rigscene::cameraFor(2);
        view.view = camera.view;
        view.projection = camera.projection;
        view.surfacePoints = rigscene::sampleSurface(scene.riggedGeo(), 8, 3);
        for (const glm::dvec2& p :
             rigscene::project(scene.riggedGeo(), glm::mat4(1.0f), camera, start, view.surfacePoints))
            view.imagePoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }

    rg::detail::SplittedParams split(const std::vector<bool>& fixedDoF) const
    {
        return rg::detail::createSplittedParams(scene, view.surfacePoints, start, fixedDoF);
    }

    // The smoothing rows at the start pose with `change` added to the full parameter vector.
    std::vector<double> rowsAfter(const rg::SmoothingConfig& config, const std::vector<double>& change) const
    {
        const auto s = split({});
        const rg::RiggedGeoLMObjectiveWithSmoothing o(config, scene, view, s, nullptr);
        std::vector<double> params = s.freeParams;
        for (std::size_t i = 0; i < params.size(); ++i)
            params[i] += change[i];
        const std::vector<double> all = residualsAt(o, params);
        return {all.begin() + static_cast<std::ptrdiff_t>(2 * view.imagePoints.size()), all.end()};
    }

    // A change of the model translation that moves the model's origin by `shift` in camera space.
    std::vector<double> cameraShift(const glm::dvec3& shift) const
    {
        const glm::dvec3 inModel = glm::inverse(glm::dmat3(glm::dmat4(view.view))) * shift;
        std::vector<double> change(18, 0.0);
        for (int k = 0; k < 3; ++k)
            change[3 + static_cast<std::size_t>(k)] = inModel[k];
        return change;
    }
};

TEST_F(RiggedSmoothing, DepthAndXyRowsFollowTheCameraSpaceShiftOfTheModelOrigin)
{
    const rg::SmoothingConfig config{2.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    struct Case {
        glm::dvec3 shift;
        double depth;
        double xy;
    };
    // The xy row weighs the signed sum of the two shifts: +d in x and -d in y cancel.
    for (const Case& c : {Case{{0, 0, 0.5}, 1.0, 0.0}, Case{{0.25, -0.25, 0}, 0.0, 0.0},
                          Case{{0.25, 0.25, 0}, 0.0, 1.5}, Case{{0.1, 0, -0.5}, -1.0, 0.3}}) {
        const std::vector<double> rows = rowsAfter(config, cameraShift(c.shift));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(std::abs(rows[0]), std::abs(c.depth), 1e-6) << c.shift.z;
        EXPECT_NEAR(rows[1], c.xy, 1e-6) << c.shift.x << ", " << c.shift.y;
    }
}

TEST_F(RiggedSmoothing, RotationAngleIsTwiceTheArcCosineOfTheRealPartWithoutSignFolding)
{
    const rg::SmoothingConfig config{0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    std::vector<double> change(18, 0.0);
    EXPECT_EQ(rowsAfter(config, change), std::vector<double>{0.0});

    // 3.5 rad about z from the start: the relative quaternion's real part is cos(1.75) < 0.
    // Composed with the start's x and y angles the relative turn is not about z alone, so compare
    // with the angle of the relative rotation itself.
    change[2] = 3.5;
    const double got = rowsAfter(config, change)[0] / 0.5;
    const glm::dquat a(glm::dvec3(start[0].first) + glm::dvec3(0, 0, 3.5));
    const glm::dquat b(glm::dvec3(start[0].first));
    const glm::dquat relative = glm::normalize(a * glm::inverse(b));
    ASSERT_LT(relative.w, 0.0);
    EXPECT_GT(got, std::numbers::pi);
    EXPECT_NEAR(got, 2.0 * std::acos(relative.w), 1e-5);
}

TEST_F(RiggedSmoothing, BoneRowsAverageOverBonesAndTheTranslationRowIsQuadratic)
{
    const rg::SmoothingConfig config{0.0f, 0.0f, 0.0f, 4.0f, 3.0f};
    const auto s = split({});
    const rg::RiggedGeoLMObjectiveWithSmoothing o(config, scene, view, s, nullptr);
    const std::size_t m = 2 * view.imagePoints.size();
    ASSERT_EQ(o.measurementCount(), m + 2);

    // At the start both rows and every Jacobian entry of the translation row are 0.
    std::vector<double> residuals;
    Jacobian j = jacobianAt(o, s.freeParams, &residuals);
    EXPECT_EQ(residuals[m], 0.0);
    EXPECT_EQ(residuals[m + 1], 0.0);
    for (int c = 0; c < j.cols; ++c)
        EXPECT_EQ(j(static_cast<int>(m + 1), c), 0.0) << c;

    // Shift bone 1's local x by 0.5 and turn bone 0 by 0.2 rad about x.
    std::vector<double> params = s.freeParams;
    params[15] += 0.5;
    params[6] += 0.2;
    j = jacobianAt(o, params, &residuals);
    EXPECT_NEAR(residuals[m], 0.2 * 0.2 * 4.0 / 2.0, 1e-5);
    EXPECT_DOUBLE_EQ(residuals[m + 1], 0.25 * 3.0 / 2.0);
    EXPECT_DOUBLE_EQ(j(static_cast<int>(m + 1), 15), 2.0 * 0.5 * 3.0 / 2.0);
    for (int c = 0; c < j.cols; ++c) {
        if (c != 15) {
            EXPECT_EQ(j(static_cast<int>(m + 1), c), 0.0) << c;
        }
    }
    // The bone rotation row is a forward difference over the bone angles only.
    const cv::Mat_<double> expected = bruteForceJacobian(o, params);
    for (int c = 0; c < j.cols; ++c) {
        const bool boneAngle = c >= 6 && (c % 6) < 3;
        EXPECT_NEAR(j(static_cast<int>(m), c), boneAngle ? expected(static_cast<int>(m), c) : 0.0, 1e-6) << c;
    }
}

TEST_F(RiggedSmoothing, FiniteDifferenceRowsMatchAFullReevaluation)
{
    const rg::SmoothingConfig config{2.0f, 3.0f, 0.5f, 0.0f, 0.0f};
    const auto s = split({});
    const rg::RiggedGeoLMObjectiveWithSmoothing o(config, scene, view, s, nullptr);
    std::vector<double> params = s.freeParams;
    for (std::size_t i = 0; i < 6; ++i)
        params[i] += 0.05 * static_cast<double>(i + 1);
    const Jacobian j = jacobianAt(o, params);
    const cv::Mat_<double> expected = bruteForceJacobian(o, params);
    const int m = static_cast<int>(2 * view.imagePoints.size());
    for (int r = m; r < j.rows; ++r)
        for (int c = 0; c < j.cols; ++c)
            EXPECT_NEAR(j(r, c), expected(r, c), 1e-4) << r << ", " << c;
}

TEST_F(RiggedSmoothing, RowsExistOnlyForWeightsThatCanAct)
{
    const rg::SmoothingConfig all{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::size_t m = 2 * view.imagePoints.size();
    struct Case {
        const char* what;
        std::vector<bool> fixedDoF;
        std::size_t rows;
    };
    const std::vector<bool> globalHeld(6, true);
    std::vector<bool> globalAndBoneAnglesHeld(18, false);
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14})
        globalAndBoneAnglesHeld[i] = true;
    for (const Case& c : {Case{"nothing held", {}, 5}, Case{"global block held", globalHeld, 2},
                          Case{"global block and all bone angles held", globalAndBoneAnglesHeld, 1}}) {
        const rg::RiggedGeoLMObjectiveWithSmoothing o(all, scene, view, split(c.fixedDoF), nullptr);
        EXPECT_EQ(o.measurementCount(), m + c.rows) << c.what;
    }

    // Without bones the bone weights add nothing.
    const wn::geo::SceneHolder still(rigscene::chainRig(0, false), glm::mat4(1.0f));
    rg::View stillView = view;
    stillView.surfacePoints.assign(3, wn::geo::SurfacePoint{glm::vec3(1, 0, 0), glm::uvec3(2, 3, 4)});
    stillView.imagePoints.assign(3, glm::vec2(0.0f));
    const auto s = rg::detail::createSplittedParams(still, stillView.surfacePoints, {start[0]}, {});
    const rg::RiggedGeoLMObjectiveWithSmoothing o(all, still, stillView, s, nullptr);
    EXPECT_EQ(o.measurementCount(), 6u + 3u);

    // Two views each carry their own rows.
    const auto stacked =
        rg::detail::buildMultiviewRGObjectiveWithSmoothing(scene, {view, view}, all, split({}), nullptr);
    EXPECT_EQ(stacked->measurementCount(), 2 * (m + 5));
}

} // namespace
