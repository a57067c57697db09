// The face solver at the sizes its callers give it: one tracked frame (a 10 000-point face, 50 expression
// arguments, 200 matches) beside OpenCV's iterative PnP of the same matches as a rigid object, and a
// fitter-size solve (8 keyframes of 40 pins, 100 identity and 50 expression arguments) with the keyframe
// elimination beside one dense solve of the damped normal equations.
#include <benchmark/benchmark.h>

#include "face_testing/SyntheticFace.h"
#include "lm/HelpersLoss.h"
#include "lm/LinearSolvers.h"
#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/SolverTypes.h"
#include "mw/solver/BaseRegularization.h"
#include "mw/solver/MWAnalyticObjective.h"
#include "mw/solver/Solver.h"

#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using face_testing::SyntheticFace;
using mw::solver::KeyFrameMatchings;

constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;
constexpr float FOCAL_LENGTH = 1500.0f;
constexpr float RIGIDITY = 1e-3f;

cv::Matx33d rotationOf(glm::vec3 const& angles)
{
    const glm::dmat3 r = glm::mat3_cast(glm::dquat(glm::dvec3(angles)));
    cv::Matx33d m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            m(row, col) = r[col][row];
        }
    }
    return m;
}

struct Start {
    glm::dvec3 angles;
    glm::dvec3 translation;
};

// Pins of the face under `angles` at 60 cm; the keyframe's camera and initial pose are a little off.
KeyFrameMatchings keyFrame(SyntheticFace const& face, glm::dvec3 const& angles, std::size_t pins, unsigned seed,
                           mw::model::GlobalArgs const& identity, mw::model::GlobalArgs const& expression)
{
    const cn::scene::Mvp truth =
        face_testing::faceCamera(face_testing::poseMatrix(angles, {0.0, 0.0, -60.0}), FOCAL_LENGTH, WIDTH, HEIGHT);
    const Start start{angles + glm::dvec3(0.03), {0.5, -0.3, -62.0}};
    KeyFrameMatchings k;
    k.matchings = face_testing::truePins(face, truth, identity, expression, face.surfacePoints(pins, seed));
    k.mvp = face_testing::faceCamera(face_testing::poseMatrix(start.angles, start.translation), FOCAL_LENGTH, WIDTH,
                                     HEIGHT);
    k.focalLengthNormCoef = WIDTH;
    k.initialRotation = glm::vec3(start.angles);
    k.initialTranslation = glm::vec3(start.translation);
    return k;
}

// One tracked frame: the expression model is the solved model over the neutral face.
struct TrackedFrame {
    TrackedFrame()
        : face({99, 100, 4, 0, 3, 50, 3}), identity(4, 0.0),
          frame(keyFrame(face, {0.05, 0.3, -0.02}, 200, 5, identity, face.knownExpressionArgs(1)))
    {
        // OpenCV's camera looks along +z with y down: turned half a turn about x, the camera sees the same
        // points, with image rows counted from the other edge.
        const cv::Matx33d flip(1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0);
        cv::Rodrigues(flip * rotationOf(frame.initialRotation), startRotation);
        const glm::dvec3 t(frame.initialTranslation);
        startTranslation = flip * cv::Vec3d(t.x, t.y, t.z);
        for (mw::solver::Matching const& matching : frame.matchings) {
            const glm::dvec3 p = face.deformedPoint(matching.surfacePoint, identity, face.knownExpressionArgs(1));
            objectPoints.emplace_back(p.x, p.y, p.z);
            imagePoints.emplace_back(matching.imagePoint.x, HEIGHT - matching.imagePoint.y);
        }
        camera = cv::Matx33d(FOCAL_LENGTH, 0.0, WIDTH / 2.0, 0.0, FOCAL_LENGTH, HEIGHT / 2.0, 0.0, 0.0, 1.0);
    }

    mw::solver::SolverResult solve() const
    {
        mw::solver::FaceModelInfo info(face.expressionModel(), {RIGIDITY, RIGIDITY, RIGIDITY, {}}, false, false,
                                       mw::model::FaceModelArgs::zero(50, 0), face.expressionOptions());
        mw::solver::Solver solver(std::move(info), face.geo(), mw::solver::LOSS_FUNCTIONS, {}, {});
        return solver.solve({frame}, {});
    }

    // The mean distance of the fitted pins from their pixels.
    double misfit(mw::solver::SolverResult const& result) const
    {
        const auto& [angles, translation] = result.poses.front();
        const cn::scene::Mvp camera = face_testing::faceCamera(
            face_testing::poseMatrix(glm::dvec3(angles), glm::dvec3(translation)), FOCAL_LENGTH, WIDTH, HEIGHT);
        double sum = 0.0;
        for (mw::solver::Matching const& matching : frame.matchings) {
            const glm::dvec3 p = face.deformedPoint(matching.surfacePoint, identity, result.modelArgs);
            sum += glm::distance(face_testing::projectToPixels(camera, p), glm::dvec2(matching.imagePoint));
        }
        return sum / static_cast<double>(frame.matchings.size());
    }

    // The mean distance of OpenCV's projections from their pixels.
    double solveRigid() const
    {
        cv::Vec3d rvec = startRotation;
        cv::Vec3d tvec = startTranslation;
        cv::solvePnP(objectPoints, imagePoints, camera, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
        std::vector<cv::Point2d> projected;
        cv::projectPoints(objectPoints, rvec, tvec, camera, cv::noArray(), projected);
        double sum = 0.0;
        for (std::size_t i = 0; i < projected.size(); ++i) {
            sum += cv::norm(projected[i] - imagePoints[i]);
        }
        return sum / static_cast<double>(projected.size());
    }

    SyntheticFace face;
    mw::model::GlobalArgs identity;
    KeyFrameMatchings frame;
    std::vector<cv::Point3d> objectPoints;
    std::vector<cv::Point2d> imagePoints;
    cv::Matx33d camera;
    cv::Vec3d startRotation;
    cv::Vec3d startTranslation;
};

TrackedFrame const& trackedFrame()
{
    static const TrackedFrame f;
    return f;
}

void BM_FaceFrameSolve(benchmark::State& state)
{
    TrackedFrame const& f = trackedFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.solve());
    }
}
BENCHMARK(BM_FaceFrameSolve)->Unit(benchmark::kMillisecond);

// Both in turn within each iteration, so that the ratio compares them under the same machine load.
void BM_FaceFrameSolveOverRigidPnP(benchmark::State& state)
{
    TrackedFrame const& f = trackedFrame();
    Clock::duration face{}, rigid{};
    double faceMisfit = 0.0, rigidMisfit = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const mw::solver::SolverResult result = f.solve();
        const auto middle = Clock::now();
        rigidMisfit = f.solveRigid();
        const auto end = Clock::now();
        faceMisfit = f.misfit(result);
        face += middle - start;
        rigid += end - middle;
    }
    state.counters["face_px"] = faceMisfit;
    state.counters["rigid_px"] = rigidMisfit;
    state.counters["face_ms"] = 1e3 * std::chrono::duration<double>(face).count() / state.iterations();
    state.counters["rigid_ms"] = 1e3 * std::chrono::duration<double>(rigid).count() / state.iterations();
    state.counters["ratio"] = std::chrono::duration<double>(face) / std::chrono::duration<double>(rigid);
}
BENCHMARK(BM_FaceFrameSolveOverRigidPnP)->Unit(benchmark::kMillisecond);

// Eight keyframes of a fitter, the optimiser driven directly so that its linear solve can be swapped.
struct FitterProblem {
    using Stack = lm::ObjectiveWithRegularization<lm::FaceSolverMatrix>;

    FitterProblem()
        : face({40, 50, 90, 5, 3, 50, 4}), identity(face.knownIdentityArgs()),
          info(face.identityModel(), {RIGIDITY, RIGIDITY, RIGIDITY, RIGIDITY}, false, false,
               mw::model::FaceModelArgs::zero(identity.size(), 0), face.identityOptions(), nullptr,
               &face.expressionModel(), std::vector<mw::model::FaceModelArgs>(8, mw::model::FaceModelArgs::zero(50, 0)),
               &face.expressionOptions())
    {
        for (unsigned k = 0; k < 8; ++k) {
            const double yaw = -0.4 + 0.1 * k;
            keyFrames.push_back(
                keyFrame(face, {0.02 * k, yaw, 0.0}, 40, 20 + k, identity, face.knownExpressionArgs(k)));
        }
        for (KeyFrameMatchings const& k : keyFrames) {
            cv::Vec3d vector;
            cv::Rodrigues(rotationOf(k.initialRotation), vector);
            start.insert(start.end(),
                         {vector[0], vector[1], vector[2], k.initialTranslation.x, k.initialTranslation.y,
                          k.initialTranslation.z});
            start.insert(start.end(), 50, 0.0);
        }
        start.insert(start.end(), identity.size(), 0.0);
        fixer = lm::ParametersFixer(start, {});
        mw::solver::configureBaseRegularization(face.geo(), keyFrames, start, info, {}, fixer, true, regularizations);
        objective = std::make_shared<mw::solver::MWAnalyticObjective>(
            info, face.geo(), keyFrames, fixer, mw::solver::MWAnalyticObjective::NO_FL_ESTIMATION);
        auto withLoss = std::make_shared<lm::MatrixBasedObjectiveWithLoss<lm::FaceSolverMatrix>>(
            objective, std::make_shared<lm::HelpersLoss>(std::vector<double>{}, nullptr));
        stack = std::make_unique<Stack>(withLoss, regularizations);
        for (std::size_t j = 0; j < start.size(); ++j) {
            const bool pose = j < 8 * 56 && j % 56 < 6;
            bounds.emplace_back(pose ? -1e300 : -1.0, pose ? 1e300 : 1.0);
        }
    }

    template <class LinearSolver>
    double solve(LinearSolver&& linearSolver) const
    {
        std::vector<double> params = start;
        const lm::FaceSolverLMSolver solver(20, 0.001);
        return solver.run(params, *stack, linearSolver, bounds).error;
    }

    double solveEliminating() const
    {
        return solve([this](lm::detail::MatrixCv<double> const& a, cv::Mat_<double> const& b, cv::Mat_<double>& x) {
            objective->solveLinearSystem(lm::solveLinearEquationCholesky, a, b, x);
        });
    }

    double solveDense() const { return solve(lm::solveLinearEquationCholesky); }

    SyntheticFace face;
    mw::model::GlobalArgs identity;
    mw::solver::FaceModelInfo info;
    std::vector<KeyFrameMatchings> keyFrames;
    std::vector<double> start;
    lm::ParametersFixer fixer;
    mw::solver::Regularizations regularizations;
    std::shared_ptr<mw::solver::MWAnalyticObjective> objective;
    std::unique_ptr<Stack> stack;
    lm::Constraints bounds;
};

FitterProblem const& fitterProblem()
{
    static const FitterProblem f;
    return f;
}

void BM_FitterSolveEliminatingKeyFrames(benchmark::State& state)
{
    FitterProblem const& f = fitterProblem();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.solveEliminating());
    }
}
BENCHMARK(BM_FitterSolveEliminatingKeyFrames)->Unit(benchmark::kMillisecond);

void BM_FitterSolveDense(benchmark::State& state)
{
    FitterProblem const& f = fitterProblem();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.solveDense());
    }
}
BENCHMARK(BM_FitterSolveDense)->Unit(benchmark::kMillisecond);

void BM_FitterSolveDenseOverEliminating(benchmark::State& state)
{
    FitterProblem const& f = fitterProblem();
    Clock::duration eliminating{}, dense{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(f.solveEliminating());
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(f.solveDense());
        const auto end = Clock::now();
        eliminating += middle - start;
        dense += end - middle;
    }
    state.counters["ratio"] = std::chrono::duration<double>(dense) / std::chrono::duration<double>(eliminating);
}
BENCHMARK(BM_FitterSolveDenseOverEliminating)->Unit(benchmark::kMillisecond);

} // namespace
