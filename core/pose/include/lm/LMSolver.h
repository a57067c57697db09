// Levenberg-Marquardt minimisation of the Euclidean norm of an objective's residuals.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "lm/Constraints.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/RunResult.h"
#include "lm/detail/MatrixCv.h"
#include "lm/detail/MatrixCvTraits.h"
#include "lm/detail/Norms.h"
#include "wn/Exceptions.h"

namespace lm {

// Settings of a run and the loop itself, for one Jacobian type and the traits that form
// J^T J and J^T v from it. A value: run() keeps its working state in locals.
//
// The loop damps the diagonal of the normal matrix by 1 + 10^e with e starting at -3. A trial step
// that raises the error is rejected and e grows by one; once e has passed 16 the next trial is
// accepted whatever its error. An accepted step lowers e by one, to no less than -16. The run stops
// with success when the error change, the step or the count of accepted steps meets its test; a
// failed evaluation stops it with success false and the caller's parameters untouched.
template <typename Jacobian, typename Traits>
class LMSolver {
public:
    // 2^-23, the single-precision machine epsilon: the tolerance of pose, bone and focal-length work.
    static constexpr double kSinglePrecisionTolerance = 1.1920928955078125e-07;

    LMSolver() = default;
    LMSolver(std::uint64_t maxIterations, double tolerance) : maxIterations(maxIterations), tolerance(tolerance) {}

    // The most accepted steps of a run. A run always makes at least one, even with 0 here.
    std::uint64_t maxIterations = 20;
    // Scale of all three stopping tests.
    double tolerance = kSinglePrecisionTolerance;

    // Minimises from params. linearSolver(const MatrixCv<double>& A, const cv::Mat_<double>& b,
    // cv::Mat_<double>& x) solves A x = b into x's storage (n x 1); its result is ignored.
    // params must hold objective.paramCount() values (else std::invalid_argument); on success it
    // receives the optimum, otherwise it is left as given. Constraints of the wrong length are ignored.
    template <typename LinearSolver>
    RunResult run(std::vector<double>& params, const ObjectiveFunctionI<Jacobian>& objective,
                  LinearSolver&& linearSolver, const Constraints& constraints = {}) const;
};

using DenseLMSolver = LMSolver<detail::MatrixCv<double>, detail::MatrixCvTraits<double>>;

template <typename Jacobian, typename Traits>
template <typename LinearSolver>
RunResult LMSolver<Jacobian, Traits>::run(std::vector<double>& params, const ObjectiveFunctionI<Jacobian>& objective,
                                          LinearSolver&& linearSolver, const Constraints& constraints) const
{
    constexpr int kStartExponent = -3;
    constexpr int kMinExponent = -16;
    constexpr int kMaxRejectedExponent = 16;

    const std::size_t n = params.size();
    const std::size_t m = objective.measurementCount();
    WN_CHECK_ARGUMENT(params.size() == objective.paramCount());
    const int ni = static_cast<int>(n);

    std::vector<double> x = params;
    detail::applyConstraints(constraints, x);

    std::vector<double> residuals(m, 0.0);
    std::vector<double> gradient(n, 0.0);
    std::vector<double> step(n, 0.0);
    detail::MatrixCv<double> normal(ni, ni, 0.0);
    cv::Mat_<double> gradientMat(ni, 1, gradient.data());
    cv::Mat_<double> stepMat(ni, 1, step.data());
    const cv::Mat_<double> residualMat(static_cast<int>(m), 1, residuals.data());
    Jacobian jacobian = objective.initializeJacobian();

    if (!objective.computeView(x, residuals, jacobian, true)) {
        return RunResult(false, 0, std::numeric_limits<double>::max(), false, false);
    }

    double error = detail::norm(residuals);
    Traits::transposeAndMul(jacobian, normal);
    Traits::transposeAndMulByVec(jacobian, residualMat, gradientMat);

    int exponent = kStartExponent;
    std::uint64_t iterations = 0;
    std::vector<double> trial(n);
    std::vector<double> previous(n);
    const double ln10 = std::log(10.0);

    for (;;) {
        trial = x;
        const double damping = std::exp(exponent * ln10) + 1.0;
        for (int i = 0; i < normal.rows; ++i)
            normal(i, i) *= damping;
        {
            // The solver gets a header over the step buffer; should it swap in storage of its own,
            // its values are taken over.
            cv::Mat_<double> stepHeader = stepMat;
            linearSolver(std::as_const(normal), std::as_const(gradientMat), stepHeader);
            if (stepHeader.data != stepMat.data && stepHeader.rows == ni && stepHeader.cols == 1) {
                stepHeader.copyTo(stepMat);
            }
        }
        const double undamping = 1.0 / damping;
        for (int i = 0; i < normal.rows; ++i)
            normal(i, i) *= undamping;

        for (std::size_t i = 0; i < n; ++i)
            trial[i] -= step[i];
        detail::applyConstraints(constraints, trial);

        if (!objective.computeView(trial, residuals, jacobian, false)) {
            return RunResult(false, iterations, error, false, false);
        }
        const double trialError = detail::norm(residuals);

        if (exponent <= kMaxRejectedExponent && trialError > error) {
            ++exponent;
            continue;
        }

        --exponent;
        std::swap(previous, x);
        x = trial;
        const bool evaluated = objective.computeView(x, residuals, jacobian, true);
        exponent = std::max(exponent, kMinExponent);
        if (!evaluated)
            return RunResult(false, iterations, trialError, false, false);

        Traits::transposeAndMul(jacobian, normal);
        Traits::transposeAndMulByVec(jacobian, residualMat, gradientMat);
        ++iterations;

        // Written as negations so that a NaN comparison counts as holding.
        const bool errorConverged = !(std::abs(trialError - error) >= tolerance * trialError);
        const bool iterationsDone = iterations >= maxIterations;
        const bool stepConverged = !(detail::infNorm(step) >= (detail::infNorm(previous) + tolerance) * tolerance);
        if (errorConverged || iterationsDone || stepConverged) {
            params = x;
            return RunResult(true, iterations, trialError, errorConverged, stepConverged);
        }
        error = trialError;
    }
}

} // namespace lm
