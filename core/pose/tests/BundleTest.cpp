// Ground truth through all three Jacobian forms: a 2-D bundle with known motions and points.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "BundleProblem.h"
#include "LmTestSupport.h"
#include "lm/LMSolver.h"
#include "lm/LinearSolvers.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/SolverTypes.h"

namespace {

using lmtest::BundleScene;

// Fixture rebuilt by gtest for each test: a fresh scene, a perturbed start vector and two
// regularization terms, so no test sees another's changes.
class Bundle : public ::testing::Test {
protected:
    Bundle()
    {
        // The fixed seed 7 gives every run and every test the same start, which
        // AllFormsTakeTheSameSteps relies on to compare two solvers from identical parameters.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-0.25, 0.25);
        // Each parameter of the truth is moved by up to 0.25 either way, so a solver has to
        // iterate to get back to the truth.
        start = scene.truth;
        for (double& v : start)
            v += noise(rng);

        // From p0, the offsets 0 and 2 and the offsets 1 and 3 are subtracted in pairs, so hypot
        // gives the true distance between the two (x, y) pairs starting at p0 and p0 + 2.
        const std::uint64_t p0 = static_cast<std::uint64_t>(scene.firstPointParam());
        const double d01 = std::hypot(scene.truth[p0] - scene.truth[p0 + 2], scene.truth[p0 + 1] - scene.truth[p0 + 3]);
        // One term over shared parameters, one tying the angles of frames 1 and 2 (local columns of
        // two frames), each zero at the truth.
        regularizations = {
            std::make_shared<lmtest::DistanceRegularization>(p0, p0 + 2, d01),
            std::make_shared<lmtest::DifferenceRegularization>(0, 3, scene.truth[0] - scene.truth[3], 2.0)};
    }

    // Shared convergence check: success, a final error below 1e-8 and each parameter within 1e-7
    // of the truth. The index is streamed so a failure names the parameter.
    void expectTruth(const std::vector<double>& params, const lm::RunResult& result) const
    {
        EXPECT_TRUE(result.success);
        EXPECT_LT(result.error, 1e-8);
        // ASSERT rather than EXPECT: with a size mismatch the loop below would read scene.truth
        // past its end.
        ASSERT_EQ(params.size(), scene.truth.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            EXPECT_NEAR(params[i], scene.truth[i], 1e-7) << i;
    }

    BundleScene scene;
    std::vector<double> start;
    std::vector<std::shared_ptr<lm::RegularizationI>> regularizations;
};

// Checks the Jacobians themselves, before any solver uses them, at the perturbed start rather than
// the truth.
TEST_F(Bundle, AnalyticJacobiansAgreeWithDifferencesAndWithEachOther)
{
    const lmtest::DenseBundleObjective dense(scene);
    const lmtest::BlockBundleObjective block(scene);
    const cv::Mat_<double> analytic = lmtest::analyticJacobian(dense, start);
    // Dense analytic against finite differences, to 1e-8.
    EXPECT_LT(lmtest::maxAbsDiff(analytic, lmtest::numericJacobian(dense, start)), 1e-8);
    // Exactly 0.0: the block objective must produce the very same numbers as the dense one, not
    // merely close ones.
    EXPECT_EQ(lmtest::maxAbsDiff(lmtest::analyticJacobian(block, start), analytic), 0.0);
}

TEST_F(Bundle, DenseFormRecoversTheTruth)
{
    const lmtest::DenseBundleObjective objective(scene);
    std::vector<double> params = start;
    // Bundle alone, no regularization rows: at most 50 iterations, with each linear system solved
    // by SVD.
    const lm::RunResult result = lm::DenseLMSolver(50, lm::DenseLMSolver::kSinglePrecisionTolerance)
                                     .run(params, objective, lm::solveLinearEquationSVD);
    expectTruth(params, result);
}

TEST_F(Bundle, DenseFormWithSparseRowsRecoversTheTruth)
{
    const auto inner = std::make_shared<lmtest::DenseBundleObjective>(scene);
    const lm::ObjectiveWithRegularization<lm::DenseJacobian> objective(inner, regularizations);
    // Wrapping appends one measurement row per regularization term, two here.
    ASSERT_EQ(objective.measurementCount(), inner->measurementCount() + 2);
    std::vector<double> params = start;
    // Both terms are zero at the truth, so adding them leaves the truth as the minimum the stacked
    // solver must reach.
    const lm::RunResult result = lm::DenseStackLMSolver(50, lm::DenseStackLMSolver::kSinglePrecisionTolerance)
                                     .run(params, objective, lm::solveLinearEquationCholesky);
    expectTruth(params, result);
}

TEST_F(Bundle, FrameBlockFormWithSparseRowsRecoversTheTruth)
{
    const auto inner = std::make_shared<lmtest::BlockBundleObjective>(scene);
    // The block form takes the parameter count and the total row count explicitly: the inner rows
    // plus one per regularization.
    const lm::ObjectiveWithRegularization<lm::FaceSolverMatrix> objective(
        inner, inner->paramCount(), inner->measurementCount() + regularizations.size(), regularizations);
    std::vector<double> params = start;
    // Bounds that the truth satisfies: the run must still end on it.
    lm::Constraints bounds(params.size(), {-10.0, 10.0});
    const lm::RunResult result =
        lm::FaceSolverLMSolver(50, 1e-10).run(params, objective, lm::solveLinearEquationCholesky, bounds);
    expectTruth(params, result);
}

TEST_F(Bundle, AllFormsTakeTheSameSteps)
{
    // The block products must reproduce the dense normal equations exactly enough that the two
    // stacked forms walk the same path.
    const auto dense = std::make_shared<lmtest::DenseBundleObjective>(scene);
    const auto block = std::make_shared<lmtest::BlockBundleObjective>(scene);
    const lm::ObjectiveWithRegularization<lm::DenseJacobian> denseObjective(dense, regularizations);
    const lm::ObjectiveWithRegularization<lm::FaceSolverMatrix> blockObjective(block, regularizations);
    // Each count restarts from the same start, so the comparison covers the state after one, two
    // and three iterations.
    for (std::uint64_t iterations : {1u, 2u, 3u}) {
        std::vector<double> a = start;
        std::vector<double> b = start;
        lm::DenseStackLMSolver(iterations, 1e-15).run(a, denseObjective, lm::solveLinearEquationSVD);
        lm::FaceSolverLMSolver(iterations, 1e-15).run(b, blockObjective, lm::solveLinearEquationSVD);
        // After any of these counts the two forms must agree to 1e-12 in every parameter; the
        // streamed pair names the count and the index.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-12) << iterations << ":" << i;
    }
}

} // namespace
