// Pose refinement speed: our Levenberg-Marquardt loop against OpenCV's, on the same problem.
//
// A 6-parameter pose (rotation vector, translation) is fitted to 500 noisy projections of known
// model points, from the same perturbed start, with at most 20 iterations and tolerance 2^-23.
// Each benchmark reports the time per solve and, as counters, the iterations and the final error.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "lm/LMSolver.h"
#include "lm/LinearSolvers.h"
#include "lm/ObjectiveFunctionBase.h"

namespace {

const bench_support::Note note(
    "Figures: time per solve; \"final_error\": the length (L2 norm, pixels) of the residual vector of all\n"
    "500 projections against the noisy measurements at the solution, not against the true pose, so the\n"
    "same value for both solvers means the same fit. OpenCV's is its LMSolver on the same residuals.");

constexpr int kPoints = 500;
constexpr int kMaxIterations = 20;
constexpr double kTolerance = 1.1920928955078125e-07;
constexpr double kFocal = 800.0;

struct Scene {
    std::vector<cv::Vec3d> model;
    std::vector<cv::Vec2d> image;
    std::vector<double> start;

    Scene()
    {
        // The fixed seed 42 gives both solvers identical points and noise.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> box(-1.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.5);
        const cv::Vec3d rotation(0.1, -0.2, 0.3);
        const cv::Vec3d translation(0.2, -0.1, 6.0);
        cv::Matx33d r;
        cv::Rodrigues(rotation, r);
        for (int i = 0; i < kPoints; ++i) {
            const cv::Vec3d x(box(rng), box(rng), box(rng));
            // At the true pose every camera-space z is at least 6 - sqrt(3), about 4.27, because
            // the model points lie in the unit box, so the division below is well away from zero.
            const cv::Vec3d c = r * x + translation;
            model.push_back(x);
            // Pinhole projection without a principal-point offset, plus Gaussian noise of 0.5 px.
            // For example, c = (0.5, 0, 6) gives u = 800 * 0.5 / 6, about 66.7.
            image.emplace_back(kFocal * c[0] / c[2] + noise(rng), kFocal * c[1] / c[2] + noise(rng));
        }
        // Start offset from the truth: each rotation-vector component by 0.1 and the translation
        // by (0.3, -0.2, 0.6).
        start = {0.2, -0.1, 0.2, 0.5, -0.3, 6.6};
    }
};

// A function-local static, built on first use and then shared by both solvers and by finalError,
// so scene generation is not inside any timed loop.
const Scene& scene()
{
    static const Scene instance;
    return instance;
}

// Reprojection residuals (u then v per point) and, when jacobian is not null, their derivatives.
void evaluatePose(const Scene& s, std::span<const double> p, double* residuals, cv::Mat_<double>* jacobian)
{
    cv::Matx33d r;
    cv::Mat_<double> dr;
    // Asking Rodrigues for its derivative gives the 3 x 9 matrix needed for the three rotation
    // columns of the Jacobian.
    cv::Rodrigues(cv::Vec3d(p[0], p[1], p[2]), r, dr); // dr: 3 x 9, row k = dR/dp_k
    const cv::Vec3d t(p[3], p[4], p[5]);
    for (int i = 0; i < kPoints; ++i) {
        const cv::Vec3d& x = s.model[static_cast<std::size_t>(i)];
        const cv::Vec3d c = r * x + t;
        const double iz = 1.0 / c[2];
        // Residuals are interleaved, with u in row 2i and v in row 2i+1. The Jacobian rows follow
        // the same layout.
        residuals[2 * i] = kFocal * c[0] * iz - s.image[static_cast<std::size_t>(i)][0];
        residuals[2 * i + 1] = kFocal * c[1] * iz - s.image[static_cast<std::size_t>(i)][1];
        if (!jacobian)
            continue;
        double* ju = (*jacobian)[2 * i];
        double* jv = (*jacobian)[2 * i + 1];
        for (int k = 0; k < 6; ++k) {
            cv::Vec3d dc;
            if (k < 3) {
                // Row k of dr read as a row-major 3 x 3 matrix is dR/dp_k, so dc = (dR/dp_k) x.
                const cv::Matx33d dk(dr[k]);
                dc = dk * x;
            } else {
                // The camera point moves one-for-one with the translation: its derivative is the
                // unit vector along axis k - 3.
                dc = cv::Vec3d(k == 3, k == 4, k == 5);
            }
            // Quotient rule on f * c0 / c2: f * (dc0 / c2 - c0 * dc2 / c2^2). The v row does the
            // same with c1.
            ju[k] = kFocal * (dc[0] * iz - c[0] * dc[2] * iz * iz);
            jv[k] = kFocal * (dc[1] * iz - c[1] * dc[2] * iz * iz);
        }
    }
}

// Runs evaluatePose without a Jacobian and takes the L2 norm over all 1000 residuals. It is called
// after the timing loops, so its cost is not timed.
double finalError(const std::vector<double>& p)
{
    std::vector<double> residuals(2 * kPoints);
    evaluatePose(scene(), p, residuals.data(), nullptr);
    return cv::norm(residuals);
}

class PoseObjective : public lm::MatrixBasedObjective {
public:
    // 6 parameters and two residuals per point, 1000 in all.
    PoseObjective() : lm::MatrixBasedObjective(6, 2 * kPoints) {}
    bool computeView(std::span<const double> p, std::span<double> residuals, lm::detail::MatrixCv<double>& j,
                     bool computeJacobian) const override
    {
        cv::Mat_<double>& jacobian = j;
        evaluatePose(scene(), p, residuals.data(), computeJacobian ? &jacobian : nullptr);
        // Every evaluation reports success; no parameter value is rejected.
        return true;
    }
};

class PoseCallback : public cv::LMSolver::Callback {
public:
    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray jac) const override
    {
        const cv::Mat p = param.getMat();
        // Copies the parameters into a vector so evaluatePose can take them as a span.
        const std::vector<double> values(p.begin<double>(), p.end<double>());
        // err.create allocates a continuous 1000 x 1 buffer, so residuals[0] is a valid pointer to
        // all 1000 entries in order.
        err.create(2 * kPoints, 1, CV_64F);
        cv::Mat_<double> residuals = err.getMat();
        // The Jacobian is filled only when the solver asks for it.
        if (jac.needed()) {
            jac.create(2 * kPoints, 6, CV_64F);
            cv::Mat_<double> jacobian = jac.getMat();
            evaluatePose(scene(), values, residuals[0], &jacobian);
        } else {
            evaluatePose(scene(), values, residuals[0], nullptr);
        }
        return true;
    }
};

void ourSolver(benchmark::State& state)
{
    const PoseObjective objective;
    const lm::DenseLMSolver solver(kMaxIterations, kTolerance);
    std::vector<double> params;
    std::uint64_t iterations = 0;
    for (auto _ : state) {
        // Each iteration restarts from the same start, so every timed solve is the same problem;
        // the copy itself is inside the timing.
        params = scene().start;
        iterations = solver.run(params, objective, lm::solveLinearEquationSVD).iterations;
        benchmark::DoNotOptimize(params.data());
    }
    // The counters show the last iteration's count and solution, which are identical for every
    // iteration of a deterministic solve.
    state.counters["iterations"] = static_cast<double>(iterations);
    state.counters["final_error"] = finalError(params);
}

void openCvSolver(benchmark::State& state)
{
    const cv::Ptr<cv::LMSolver> solver = cv::LMSolver::create(cv::makePtr<PoseCallback>(), kMaxIterations, kTolerance);
    cv::Mat_<double> params;
    int iterations = 0;
    for (auto _ : state) {
        // copyData = true, so the solver writes into its own buffer and the shared start stays
        // unchanged.
        params = cv::Mat_<double>(scene().start, true);
        // cv::LMSolver::run returns the number of iterations it used.
        iterations = solver->run(params);
        benchmark::DoNotOptimize(params.data);
    }
    state.counters["iterations"] = iterations;
    state.counters["final_error"] = finalError(std::vector<double>(params.begin(), params.end()));
}

} // namespace

BENCHMARK(ourSolver)->Unit(benchmark::kMicrosecond);
BENCHMARK(openCvSolver)->Unit(benchmark::kMicrosecond);
