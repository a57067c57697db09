// The Levenberg-Marquardt loop: damping, acceptance, stopping tests, failures and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "LmTestSupport.h"
#include "lm/LMSolver.h"
#include "lm/LinearSolvers.h"
#include "lm/ObjectiveFunctionBase.h"
#include "lm/detail/Norms.h"

namespace {

using lm::DenseLMSolver;
using lm::detail::MatrixCv;

// One parameter, one residual whose value the test script decides for every evaluation; the
// Jacobian is 1. Evaluations at the start point, trials (no Jacobian) and re-evaluations after an
// acceptance (with the Jacobian) are told apart so a test can steer the loop.
class ScriptedObjective : public lm::MatrixBasedObjective {
public:
    // One record per computeView call: the point evaluated and whether a Jacobian was asked for.
    struct Evaluation {
        double x;
        bool withJacobian;
    };
    // Residual of the start point and of trial number t (0-based); nullopt fails the evaluation.
    // A re-evaluation returns the value of the trial just accepted unless reevaluationFails is set.
    std::function<std::optional<double>()> start = [] { return 1.0; };
    // Receives the 0-based trial counter; it must be set before any trial runs, since calling an
    // empty std::function throws std::bad_function_call.
    std::function<std::optional<double>(std::size_t)> trial;
    bool reevaluationFails = false;

    // Mutable because computeView is const; the log and the trial counter grow over the whole run
    // and are read after it.
    mutable std::vector<Evaluation> evaluations;
    mutable std::size_t trials = 0;

    ScriptedObjective() : lm::MatrixBasedObjective(1, 1) {}

    // The first call in the object's life is taken as the start point whatever computeJacobian
    // says; later calls without a Jacobian are trials, later calls with one are re-evaluations.
    bool computeView(std::span<const double> params, std::span<double> residuals, MatrixCv<double>& jacobian,
                     bool computeJacobian) const override
    {
        evaluations.push_back({params[0], computeJacobian});
        std::optional<double> value;
        if (evaluations.size() == 1) {
            value = start();
        } else if (!computeJacobian) {
            value = trial(trials++);
            // Remembered so the re-evaluation that follows an acceptance reproduces the accepted
            // residual instead of consuming another scripted trial.
            lastTrial_ = value;
        } else {
            // With reevaluationFails set the accepted point cannot be re-evaluated, and the solver
            // has to report failure.
            value = reevaluationFails ? std::nullopt : lastTrial_;
        }
        // A false return is the failure signal the solver sees; the residual is left unwritten
        // then.
        if (!value)
            return false;
        residuals[0] = *value;
        // A Jacobian of 1 makes J^T J = 1 and the gradient equal to the residual, so the damped
        // system the solver builds is easy to predict.
        if (computeJacobian)
            jacobian(0, 0) = 1.0;
        return true;
    }

private:
    // Residual of the latest trial; nullopt before any trial or after a failed one.
    mutable std::optional<double> lastTrial_;
};

// A linear solver for 1 x 1 systems that records what the loop hands it.
struct RecordingSolver {
    struct Call {
        // Address of the damped matrix's buffer, compared across calls to see whether it is reused
        // or reallocated.
        const void* storage;
        double a;
        double b;
    };
    // Not owned: the vector must outlive every call, and every copy of this functor appends to the
    // same vector.
    std::vector<Call>* calls;

    void operator()(const MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x) const
    {
        calls->push_back({a.data, a(0, 0), b(0)});
        // Exact solution of the 1x1 system, e.g. b = 1 and a = 1.001 give x ≈ 0.999.
        x(0) = b(0) / a(0, 0);
    }
};

// Diagonal the loop is expected to hand the solver when J^T J = 1 and the damping exponent is e,
// namely 10^e + 1, written as exp(e ln 10) + 1; damping(-3) = 1.001.
double damping(int exponent)
{
    return std::exp(exponent * std::log(10.0)) + 1.0;
}

// Every trial residual is 2 against a start of 1, so every trial is worse. The expected sequence:
// the damping exponent starts at -3 and each rejection raises it by one, and the 21st trial
// (exponent 17) is accepted anyway, which with maxIterations 1 ends the run.
TEST(LMSolver, EveryWorseTrialIsRejectedUntilTheTwentyFirst)
{
    ScriptedObjective objective;
    objective.trial = [](std::size_t) { return 2.0; };
    std::vector<RecordingSolver::Call> calls;
    std::vector<double> params{0.0};

    const lm::RunResult result = DenseLMSolver(1, 1e-12).run(params, objective, RecordingSolver{&calls});

    // 20 rejections at exponents -3 to 16, then the forced acceptance at 17.
    ASSERT_EQ(calls.size(), 21u);
    for (std::size_t t = 0; t < calls.size(); ++t) {
        // Damped in place, restored by the reciprocal: the same storage every time.
        EXPECT_EQ(calls[t].storage, calls[0].storage) << t;
        // Call t carries exponent t - 3: call 0 sees 1.001 and call 20 sees 1e17 + 1, so the
        // tolerance is relative to the expected value.
        EXPECT_NEAR(calls[t].a, damping(static_cast<int>(t) - 3), 1e-12 * damping(static_cast<int>(t) - 3)) << t;
        // The gradient stays the one of the accepted point although each trial overwrote the residuals.
        EXPECT_EQ(calls[t].b, 1.0) << t;
    }
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.iterations, 1u);
    // The error is |2|, the norm at the forced point; that point is 0 - 1 / (1e17 + 1), about
    // -1e-17.
    EXPECT_EQ(result.error, 2.0);
    // The step is subtracted: y = x - d.
    EXPECT_EQ(params[0], 0.0 - 1.0 / calls.back().a);
}

TEST(LMSolver, DampingFloorIsMinusSixteenAfterAcceptances)
{
    // Twenty improving steps take the exponent from -3 to its floor, then every trial is worse:
    // from -16 it takes 33 rejections before the forced acceptance.
    ScriptedObjective objective;
    // Trials 0 to 19 give 0.99 down to 0.80, each better than the last, so all 20 are accepted;
    // from trial 20 on the residual is 5.0, worse than 0.80.
    objective.trial = [](std::size_t t) { return t < 20 ? 1.0 - 0.01 * static_cast<double>(t + 1) : 5.0; };
    std::vector<RecordingSolver::Call> calls;
    std::vector<double> params{0.0};

    // maxIterations 21 leaves room for the 20 improvements plus the forced acceptance.
    const lm::RunResult result = DenseLMSolver(21, 1e-12).run(params, objective, RecordingSolver{&calls});

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.iterations, 21u);
    // 20 accepted trials, 33 rejections at exponents -16 to 16, and one more at 17 that is forced
    // through, the same ceiling as in the previous test.
    EXPECT_EQ(objective.trials, 20u + 33u + 1u);
    EXPECT_EQ(result.error, 5.0);
}

TEST(LMSolver, NaNTrialErrorIsAccepted)
{
    ScriptedObjective objective;
    objective.trial = [](std::size_t) { return std::numeric_limits<double>::quiet_NaN(); };
    std::vector<double> params{0.0};

    // The only trial gives NaN; the expected outcome is that it is accepted rather than rejected,
    // errorConverged is set, and the run stops there with params moved off 0.
    const lm::RunResult result = DenseLMSolver(10, 1e-12).run(params, objective, lm::solveLinearEquationSVD);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.iterations, 1u);
    EXPECT_TRUE(std::isnan(result.error));
    EXPECT_TRUE(result.errorConverged);
    // A single trial: no further trial follows the NaN acceptance.
    EXPECT_EQ(objective.trials, 1u);
    EXPECT_NE(params[0], 0.0);
}

TEST(LMSolver, FailuresLeaveParamsUntouched)
{
    struct Case {
        const char* name;
        std::function<std::optional<double>()> start;
        std::function<std::optional<double>(std::size_t)> trial;
        bool reevaluationFails;
        std::uint64_t iterations;
        double error;
    };
    // Empty optional that the [&] lambdas return to fail an evaluation; it lives until after the
    // loop that calls them.
    const std::optional<double> fail;
    const std::vector<Case> cases{
        {"first evaluation", [&] { return fail; }, [](std::size_t) { return 0.5; }, false, 0, 1.7976931348623157e308},
        {"trial after one accepted step", [] { return 1.0; },
         [&](std::size_t t) { return t == 0 ? std::optional<double>(0.5) : fail; }, false, 1, 0.5},
        {"re-evaluation of the accepted point", [] { return 1.0; }, [](std::size_t) { return 0.5; }, true, 0, 0.5},
    };
    // Each case needs a fresh objective, because first-call detection and the trial counter are
    // kept per object.
    for (const Case& c : cases) {
        ScriptedObjective objective;
        objective.start = c.start;
        objective.trial = c.trial;
        objective.reevaluationFails = c.reevaluationFails;
        std::vector<double> params{0.25};

        const lm::RunResult result = DenseLMSolver(10, 1e-12).run(params, objective, lm::solveLinearEquationSVD);

        // Expected per case: a failing start gives 0 iterations and the largest finite double as
        // error; a failed second trial keeps the one accepted iteration and its error 0.5; a
        // failed re-evaluation counts no iteration but reports the trial's 0.5.
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.iterations, c.iterations) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_FALSE(result.errorConverged) << c.name;
        EXPECT_FALSE(result.stepConverged) << c.name;
        // In every case, including the one with an accepted step, params must still hold the
        // caller's 0.25.
        EXPECT_EQ(params, std::vector<double>{0.25}) << c.name;
    }
}

// r = x - target, component by component.
class ShiftObjective : public lm::MatrixBasedObjective {
public:
    // Parameter and measurement counts both equal target.size(), giving a square Jacobian.
    explicit ShiftObjective(std::vector<double> target)
        : lm::MatrixBasedObjective(target.size(), target.size()), target_(std::move(target))
    {}

    // Every point computeView was called at, in order and trials included; front() is the start
    // point after any clamping.
    mutable std::vector<std::vector<double>> evaluatedAt;

    bool computeView(std::span<const double> params, std::span<double> residuals, MatrixCv<double>& jacobian,
                     bool computeJacobian) const override
    {
        evaluatedAt.emplace_back(params.begin(), params.end());
        // Only diagonal Jacobian entries are written.
        for (std::size_t i = 0; i < target_.size(); ++i) {
            residuals[i] = params[i] - target_[i];
            if (computeJacobian)
                jacobian(static_cast<int>(i), static_cast<int>(i)) = 1.0;
        }
        return true;
    }

private:
    std::vector<double> target_;
};

TEST(LMSolver, ZeroResidualStartSucceedsOnTheStepTest)
{
    const ShiftObjective objective({5.0, -1.0});
    std::vector<double> params{5.0, -1.0};

    // Starting on the target gives error 0 and a zero gradient, so the first step is zero; the
    // step test rather than the error test is expected to end the run after one iteration, with
    // params unchanged.
    const lm::RunResult result = DenseLMSolver(20, 1e-7).run(params, objective, lm::solveLinearEquationSVD);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.iterations, 1u);
    EXPECT_EQ(result.error, 0.0);
    EXPECT_TRUE(result.stepConverged);
    EXPECT_FALSE(result.errorConverged);
    EXPECT_EQ(params, (std::vector<double>{5.0, -1.0}));
}

TEST(LMSolver, IterationLimitStillMakesOneAcceptedStep)
{
    // maxIterations 0 and 1 are expected to behave alike: one step is always taken.
    for (std::uint64_t maxIterations : {0u, 1u}) {
        const ShiftObjective objective({5.0});
        std::vector<double> params{0.0};

        const lm::RunResult result =
            DenseLMSolver(maxIterations, 1e-15).run(params, objective, lm::solveLinearEquationSVD);

        EXPECT_TRUE(result.success) << maxIterations;
        EXPECT_EQ(result.iterations, 1u) << maxIterations;
        EXPECT_FALSE(result.errorConverged) << maxIterations;
        EXPECT_FALSE(result.stepConverged) << maxIterations;
        // One step from 0 with r = -5, J = 1 and diagonal 1.001 gives d = -5 / 1.001, so the new
        // point is 5 / 1.001 ≈ 4.995005, written here as 5 - 5 * 0.001 / 1.001.
        EXPECT_NEAR(params[0], 5.0 - 5.0 * (damping(-3) - 1.0) / damping(-3), 1e-12) << maxIterations;
    }
}

// Residuals of 1 whatever the parameters.
class ConstantObjective : public lm::MatrixBasedObjective {
public:
    ConstantObjective(std::uint64_t params, std::uint64_t measurements) : lm::MatrixBasedObjective(params, measurements)
    {}
    // Never writes the Jacobian; the solver gets it as it was passed in.
    bool computeView(std::span<const double>, std::span<double> residuals, MatrixCv<double>&, bool) const override
    {
        for (double& r : residuals)
            r = 1.0;
        return true;
    }
};

TEST(LMSolver, ProblemsWithoutParametersOrResidualsEndAfterOneStep)
{
    // Both degenerate shapes go through each linear solver.
    for (auto solve : {lm::solveLinearEquationSVD, lm::solveLinearEquationCholesky}) {
        const ConstantObjective noParams(0, 2);
        std::vector<double> none;
        const lm::RunResult withoutParams = DenseLMSolver(5, 1e-7).run(none, noParams, solve);
        EXPECT_TRUE(withoutParams.success);
        EXPECT_EQ(withoutParams.iterations, 1u);
        // The error is the norm of the two unit residuals, sqrt(1 + 1).
        EXPECT_EQ(withoutParams.error, std::sqrt(2.0));

        const ConstantObjective noResiduals(2, 0);
        std::vector<double> params{1.0, 2.0};
        const lm::RunResult withoutResiduals = DenseLMSolver(5, 1e-7).run(params, noResiduals, solve);
        EXPECT_TRUE(withoutResiduals.success);
        // With no residuals the error is 0, and both parameters must come back unchanged.
        EXPECT_EQ(withoutResiduals.error, 0.0);
        EXPECT_EQ(params, (std::vector<double>{1.0, 2.0}));
    }
}

TEST(LMSolver, BoundsClampTheStartAndEveryStep)
{
    struct Case {
        const char* name;
        lm::Constraints constraints;
        std::vector<double> firstEvaluation;
        std::vector<double> optimum;
    };
    // In "bounded" the start (-2, 20) is clamped to (0, 10) before the first evaluation, and the
    // optimum (5, -5) is cut to (3, -5) because 5 lies outside [0, 3]. A list whose length differs
    // from the parameter count is expected to act as no bounds at all.
    const std::vector<Case> cases{
        {"bounded", {{0.0, 3.0}, {-10.0, 10.0}}, {0.0, 10.0}, {3.0, -5.0}},
        {"no bounds", {}, {-2.0, 20.0}, {5.0, -5.0}},
        {"bounds of the wrong length", {{0.0, 3.0}}, {-2.0, 20.0}, {5.0, -5.0}},
    };
    for (const Case& c : cases) {
        const ShiftObjective objective({5.0, -5.0});
        std::vector<double> params{-2.0, 20.0};

        const lm::RunResult result =
            DenseLMSolver(50, 1e-10).run(params, objective, lm::solveLinearEquationSVD, c.constraints);

        ASSERT_TRUE(result.success) << c.name;
        EXPECT_EQ(objective.evaluatedAt.front(), c.firstEvaluation) << c.name;
        EXPECT_NEAR(params[0], c.optimum[0], 1e-9) << c.name;
        EXPECT_NEAR(params[1], c.optimum[1], 1e-9) << c.name;
        // Every evaluated point, trials included, must keep the first parameter in [0, 3]; this
        // applies only to the case with two pairs.
        for (const auto& point : objective.evaluatedAt) {
            if (c.constraints.size() == 2) {
                EXPECT_GE(point[0], 0.0) << c.name;
                EXPECT_LE(point[0], 3.0) << c.name;
            }
        }
    }
}

TEST(LMSolver, BoundsLeaveNaNParametersAlone)
{
    std::vector<double> params{-1.0, 7.0, std::numeric_limits<double>::quiet_NaN(), 0.5};
    // Clamps in place: -1 goes to 0 and 7 goes to 1, while 0.5 is already inside.
    lm::detail::applyConstraints({{0, 1}, {0, 1}, {0, 1}, {0, 1}}, params);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[1], 1.0);
    EXPECT_TRUE(std::isnan(params[2]));
    EXPECT_EQ(params[3], 0.5);
}

TEST(LMSolver, Norms)
{
    const std::vector<double> v{3.0, -4.0};
    // Euclidean norm and largest magnitude; both are 0 for an empty vector.
    EXPECT_EQ(lm::detail::norm(v), 5.0);
    EXPECT_EQ(lm::detail::infNorm(v), 4.0);
    EXPECT_EQ(lm::detail::norm({}), 0.0);
    EXPECT_EQ(lm::detail::infNorm({}), 0.0);
}

TEST(LinearSolvers, WriteIntoTheGivenStorage)
{
    struct Case {
        const char* name;
        void (*solve)(const MatrixCv<double>&, const cv::Mat_<double>&, cv::Mat_<double>&);
        cv::Matx22d a;
        cv::Vec2d b;
        cv::Vec2d expected;
    };
    // Regular: det = 4*3 - 1*1 = 11, so x = (3*1 - 1*2, 4*2 - 1*1) / 11 = (1/11, 7/11). Singular:
    // every x with x0 + x1 = 2 solves it, and (1, 1) has the least norm. Indefinite: eigenvalues 3
    // and -1, and (1, 1) solves it exactly.
    const std::vector<Case> cases{
        {"svd, regular", lm::solveLinearEquationSVD, {4, 1, 1, 3}, {1, 2}, {1.0 / 11.0, 7.0 / 11.0}},
        // A singular system gives the least-squares step of smallest norm.
        {"svd, singular", lm::solveLinearEquationSVD, {1, 1, 1, 1}, {2, 2}, {1, 1}},
        {"cholesky, positive definite",
         lm::solveLinearEquationCholesky,
         {4, 1, 1, 3},
         {1, 2},
         {1.0 / 11.0, 7.0 / 11.0}},
        // Indefinite: Cholesky fails and singular value decomposition takes over.
        {"cholesky, indefinite", lm::solveLinearEquationCholesky, {1, 2, 2, 1}, {3, 3}, {1, 1}},
    };
    for (const Case& c : cases) {
        const MatrixCv<double> a(cv::Mat_<double>(cv::Mat(c.a)));
        const cv::Mat_<double> b(cv::Mat(c.b));
        std::vector<double> storage(2, -1.0);
        // x wraps caller-owned storage filled with -1; a solver that reallocated x would leave the
        // storage at -1 and fail the address check.
        cv::Mat_<double> x(2, 1, storage.data());

        c.solve(a, b, x);

        EXPECT_EQ(static_cast<const void*>(x.data), static_cast<const void*>(storage.data())) << c.name;
        EXPECT_NEAR(storage[0], c.expected[0], 1e-12) << c.name;
        EXPECT_NEAR(storage[1], c.expected[1], 1e-12) << c.name;
    }
}

// y_i = a exp(b t_i), residual model(t_i) - y_i over (a, b).
class ExponentialCurve : public lm::MatrixBasedObjective {
public:
    // Two parameters (a, b) and one measurement per t_i; y must be at least as long as t, since it
    // is indexed by t's size.
    ExponentialCurve(std::vector<double> t, std::vector<double> y)
        : lm::MatrixBasedObjective(2, t.size()), t_(std::move(t)), y_(std::move(y))
    {}

    bool computeView(std::span<const double> p, std::span<double> residuals, MatrixCv<double>& jacobian,
                     bool computeJacobian) const override
    {
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const double e = std::exp(p[1] * t_[i]);
            residuals[i] = p[0] * e - y_[i];
            if (computeJacobian) {
                // Partial derivatives: d/da = exp(b t) and d/db = a t exp(b t).
                jacobian(static_cast<int>(i), 0) = e;
                jacobian(static_cast<int>(i), 1) = p[0] * t_[i] * e;
            }
        }
        return true;
    }

private:
    std::vector<double> t_;
    std::vector<double> y_;
};

TEST(LMSolver, RecoversAnExponentialCurve)
{
    const double a = 2.5;
    const double b = -1.3;
    std::vector<double> t;
    std::vector<double> y;
    // Twenty noise-free samples at t = 0, 0.1, ..., 1.9, so the exact optimum has error 0.
    for (int i = 0; i < 20; ++i) {
        t.push_back(0.1 * i);
        y.push_back(a * std::exp(b * t.back()));
    }
    const ExponentialCurve objective(t, y);
    // The derivatives are checked against central differences at (1, 0.5) first, so a later
    // failure points at the solver.
    ASSERT_LT(lmtest::maxAbsDiff(lmtest::analyticJacobian(objective, {1.0, 0.5}),
                                 lmtest::numericJacobian(objective, {1.0, 0.5})),
              1e-7);

    for (auto solve : {lm::solveLinearEquationSVD, lm::solveLinearEquationCholesky}) {
        // Each solver starts from (1, 0), a flat curve, and has to reach (2.5, -1.3).
        std::vector<double> params{1.0, 0.0};
        const lm::RunResult result =
            DenseLMSolver(100, DenseLMSolver::kSinglePrecisionTolerance).run(params, objective, solve);
        EXPECT_TRUE(result.success);
        EXPECT_NEAR(params[0], a, 1e-7);
        EXPECT_NEAR(params[1], b, 1e-7);
        EXPECT_LT(result.error, 1e-8);
    }
}

} // namespace
