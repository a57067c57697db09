// The face solver at the sizes its callers give it: the face PnP of one tracked frame (a 10 000-point face,
// 50 expression arguments, 200 matches, with and without patch refinement) beside OpenCV's iterative PnP of
// the same matches as a rigid object, and a
// fitter-size solve (8 keyframes of 40 pins, 100 identity and 50 expression arguments) with the keyframe
// elimination beside one dense solve of the damped normal equations.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFacePatches.h"
#include "lm/HelpersLoss.h"
#include "lm/LinearSolvers.h"
#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/SolverTypes.h"
#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"
#include "mw/solver/BaseRegularization.h"
#include "mw/solver/FacePnP.h"
#include "mw/solver/MWAnalyticObjective.h"
#include "mw/solver/Solver.h"

#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Built at namespace scope, so the note object exists before any benchmark in this file runs.
const bench_support::Note note(
    "Figures: time per solve; \"misfit_px\": the mean distance in pixels between the solved projections\n"
    "and the matched image points (the fit to the measurements, not an error against a truth); the rigid\n"
    "figures are cv::solvePnP (iterative) on the same matches. \"ratio\": ours / cv::solvePnP for the one-frame\n"
    "solve, the dense solve / ours for the fitter-size solve.");

using Clock = std::chrono::steady_clock;
using face_testing::SyntheticFace;
using mw::solver::KeyFrameMatchings;

// The image is 1280 × 720 pixels. The same two numbers are written again as {1280u, 720u} in
// solve(), so changing one place means changing the other.
constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;
// This is the focal length in pixels. The OpenCV camera matrix built in the TrackedFrames
// constructor uses it on both axes.
constexpr float FOCAL_LENGTH = 1500.0f;
// The face PnP receives this one value in three weight slots, and the fitter receives it in four.
constexpr float RIGIDITY = 1e-3f;

// This converts Euler angles into an OpenCV rotation matrix by going through a double-precision
// quaternion and then glm's 3 × 3 matrix.
cv::Matx33d rotationOf(glm::vec3 const& angles)
{
    const glm::dmat3 r = glm::mat3_cast(glm::dquat(glm::dvec3(angles)));
    cv::Matx33d m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // glm matrices are indexed [column][row], whereas cv::Matx is indexed (row, column).
            // Swapping the indices copies the same rotation rather than its transpose.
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
    // The matchings are projected through this camera, which uses the exact angles with the face
    // 60 units in front of it. The solvers never see this camera.
    const cn::scene::Mvp truth =
        face_testing::faceCamera(face_testing::poseMatrix(angles, {0.0, 0.0, -60.0}), FOCAL_LENGTH, WIDTH, HEIGHT);
    // Each angle is off by 0.03 rad, and the translation is off by (0.5, -0.3, -2). For example,
    // angles of (0.05, 0.3, -0.02) start at (0.08, 0.33, 0.01).
    const Start start{angles + glm::dvec3(0.03), {0.5, -0.3, -62.0}};
    KeyFrameMatchings k;
    // The pixels come from the truth camera, while mvp and the initial pose below hold the start.
    // A solver therefore has to move from the start toward the truth.
    k.matchings = face_testing::truePins(face, truth, identity, expression, face.surfacePoints(pins, seed));
    k.mvp = face_testing::faceCamera(face_testing::poseMatrix(start.angles, start.translation), FOCAL_LENGTH, WIDTH,
                                     HEIGHT);
    k.focalLengthNormCoef = WIDTH;
    k.initialRotation = glm::vec3(start.angles);
    k.initialTranslation = glm::vec3(start.translation);
    return k;
}

// Two tracked frames of a face with patches: the expression model is the solved model over the neutral
// face. The two frames see different points, so that the patch model's cache is rebuilt for each.
struct TrackedFrames {
    // Members are initialised in declaration order. patchModel reads patches, and previous reads
    // patchModel.argsCount(), so these members must stay declared after the ones they use.
    TrackedFrames()
        : face({99, 100, 4, 0, 3, 50, 3}), identity(4, 0.0), expression(face.knownExpressionArgs(1)),
          patches(face, 6, 6),
          patchModel(patches.patches(), true), previous{mw::model::FaceModelArgs::zero(50, patchModel.argsCount())}
    {
        // Seeds 5 and 6 choose different surface points on a face with the same pose and
        // expression. In both frames only the sample of points differs.
        for (unsigned seed : {5u, 6u}) {
            frames.push_back(keyFrame(face, {0.05, 0.3, -0.02}, 200, seed, identity, expression));
            std::vector<wn::geo::SurfacePoint> points;
            std::vector<glm::vec2> pixels;
            for (mw::solver::Matching const& matching : frames.back().matchings) {
                points.push_back(matching.surfacePoint);
                pixels.push_back(matching.imagePoint);
            }
            // The points and their pixels are split into two parallel vectors. solveFacePnP takes
            // them as separate arguments, indexed by frame.
            surfacePoints.push_back(points);
            imagePoints.push_back(pixels);
        }
        // OpenCV's camera looks along +z with y down: turned half a turn about x, the camera sees the same
        // points, with image rows counted from the other edge.
        const cv::Matx33d flip(1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0);
        // The start rotation in OpenCV's frame is the flip applied after the glm rotation,
        // converted into a Rodrigues vector. solvePnP uses it as the initial guess.
        cv::Rodrigues(flip * rotationOf(frames[0].initialRotation), startRotation);
        const glm::dvec3 t(frames[0].initialTranslation);
        // The flip negates y and z. The start translation (0.5, -0.3, -62) becomes (0.5, 0.3, 62),
        // which puts the face in front of OpenCV's camera at positive z.
        startTranslation = flip * cv::Vec3d(t.x, t.y, t.z);
        for (mw::solver::Matching const& matching : frames[0].matchings) {
            // The rigid object points are deformed with the true identity and expression. The
            // rigid solve gets the exact shape and has only the pose to find, whereas the face
            // solve must also find the expression.
            const glm::dvec3 p = face.deformedPoint(matching.surfacePoint, identity, expression);
            rigidObjectPoints.emplace_back(p.x, p.y, p.z);
            // Rows are counted from the other edge of the image. For example, y = 100 becomes row
            // 620.
            rigidImagePoints.emplace_back(matching.imagePoint.x, HEIGHT - matching.imagePoint.y);
        }
        // The principal point is the image centre, (640, 360), and there is no skew.
        camera = cv::Matx33d(FOCAL_LENGTH, 0.0, WIDTH / 2.0, 0.0, FOCAL_LENGTH, HEIGHT / 2.0, 0.0, 0.0, 1.0);
    }

    mw::solver::FacePnPSolution solve(std::size_t frame, bool refinePatch) const
    {
        // Every solve starts from the frame's start camera with zero previous arguments. This
        // object is const, so repeated calls get identical inputs.
        return mw::solver::solveFacePnP(face.expressionModel(), patchModel, face.geo(), face.expressionOptions(),
                                        previous, RIGIDITY, RIGIDITY, RIGIDITY, frames[frame].mvp, {1280u, 720u}, {},
                                        false, false, {}, false, surfacePoints[frame], imagePoints[frame], {},
                                        refinePatch, mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    }

    // The mean distance of the fitted pins of frame 0 from their pixels.
    double misfit(mw::solver::FacePnPSolution const& solution) const
    {
        // The solved camera keeps the start camera's projection and takes only the solved model
        // matrix.
        cn::scene::Mvp solved = frames[0].mvp;
        solved.model = solution.model;
        double sum = 0.0;
        for (mw::solver::Matching const& matching : frames[0].matchings) {
            // The true identity is combined with the solved expression, so the misfit covers both
            // the pose and the expression fit.
            const glm::dvec3 p = face.deformedPoint(matching.surfacePoint, identity, solution.args.global());
            sum += glm::distance(face_testing::projectToPixels(solved, p), glm::dvec2(matching.imagePoint));
        }
        // The sum is divided by the number of matchings, which is 200 for each frame built here.
        return sum / static_cast<double>(frames[0].matchings.size());
    }

    // The mean distance of OpenCV's projections from their pixels.
    double solveRigid() const
    {
        // These are copies because the method is const and the stored start must stay unchanged
        // across iterations. The `true` argument to solvePnP makes it start from them.
        cv::Vec3d rvec = startRotation;
        cv::Vec3d tvec = startTranslation;
        cv::solvePnP(rigidObjectPoints, rigidImagePoints, camera, cv::noArray(), rvec, tvec, true,
                     cv::SOLVEPNP_ITERATIVE);
        std::vector<cv::Point2d> projected;
        // The object points are reprojected through the solved pose with no distortion, using the
        // same camera matrix, and compared with the flipped pixels.
        cv::projectPoints(rigidObjectPoints, rvec, tvec, camera, cv::noArray(), projected);
        double sum = 0.0;
        for (std::size_t i = 0; i < projected.size(); ++i) {
            sum += cv::norm(projected[i] - rigidImagePoints[i]);
        }
        return sum / static_cast<double>(projected.size());
    }

    SyntheticFace face;
    mw::model::GlobalArgs identity;
    mw::model::GlobalArgs expression;
    face_testing::SyntheticFacePatches patches;
    mw::model::PatchModel patchModel;
    std::vector<mw::model::FaceModelArgs> previous;
    std::vector<KeyFrameMatchings> frames;
    std::vector<std::vector<wn::geo::SurfacePoint>> surfacePoints;
    std::vector<std::vector<glm::vec2>> imagePoints;
    std::vector<cv::Point3d> rigidObjectPoints;
    std::vector<cv::Point2d> rigidImagePoints;
    cv::Matx33d camera;
    cv::Vec3d startRotation;
    cv::Vec3d startTranslation;
};

TrackedFrames const& trackedFrames()
{
    // This is a function-local static, so it is built once, on the first call, before that
    // benchmark's loop. The construction cost is never timed.
    static const TrackedFrames f;
    return f;
}

// Seconds spent in `first` and in `second`, called in turn within each iteration so that a ratio
// compares them under the same machine load.
template <class First, class Second>
std::pair<double, double> timeInTurn(benchmark::State& state, First&& first, Second&& second)
{
    // a and b accumulate across all iterations. The pair returned holds total seconds, not seconds
    // per iteration.
    Clock::duration a{}, b{};
    for (auto _ : state) {
        // Three clock readings per iteration mean the interval for `second` starts exactly where
        // the interval for `first` ends.
        const auto start = Clock::now();
        first();
        const auto middle = Clock::now();
        second();
        const auto end = Clock::now();
        a += middle - start;
        b += end - middle;
    }
    return {std::chrono::duration<double>(a).count(), std::chrono::duration<double>(b).count()};
}

void BM_FacePnP(benchmark::State& state)
{
    TrackedFrames const& f = trackedFrames();
    // The two registered arguments, 0 and 1, switch patch refinement off and on.
    const bool refine = state.range(0) != 0;
    std::size_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.solve(frame, refine));
        // Frames alternate 0, 1, 0, 1, and so on, so no two consecutive solves use the same
        // points.
        frame = 1 - frame;
    }
    // This extra solve of frame 0 happens after the timed loop, so it adds nothing to the reported
    // time.
    state.counters["misfit_px"] = f.misfit(f.solve(0, refine));
}
BENCHMARK(BM_FacePnP)->ArgName("patch_refinement")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FacePnPOverRigidPnP(benchmark::State& state)
{
    TrackedFrames const& f = trackedFrames();
    double rigidMisfit = 0.0;
    // rigidMisfit keeps the value from the last iteration. Every iteration solves the same data
    // from the same start.
    const auto [face, rigid] = timeInTurn(
        state, [&] { benchmark::DoNotOptimize(f.solve(0, false)); }, [&] { rigidMisfit = f.solveRigid(); });
    // Total seconds × 1000, divided by the iteration count, gives milliseconds per solve. For
    // example, 0.5 s over 100 iterations gives 5 ms.
    state.counters["face_ms"] = 1e3 * face / static_cast<double>(state.iterations());
    state.counters["rigid_ms"] = 1e3 * rigid / static_cast<double>(state.iterations());
    state.counters["rigid_misfit_px"] = rigidMisfit;
    // Both totals cover the same iterations, so this ratio of totals equals the ratio of the mean
    // times. A value above 1 means the face solve is slower.
    state.counters["ratio"] = face / rigid;
}
BENCHMARK(BM_FacePnPOverRigidPnP)->Unit(benchmark::kMillisecond);

// Eight keyframes of a fitter, the optimiser driven directly so that its linear solve can be swapped.
struct FitterProblem {
    using Stack = lm::ObjectiveWithRegularization<lm::FaceSolverMatrix>;

    // The pins are made with the known identity, while the start below holds zero identity
    // arguments. The solve must recover the identity from those pins.
    FitterProblem()
        : face({40, 50, 90, 5, 3, 50, 4}), identity(face.knownIdentityArgs()),
          info(face.identityModel(), {RIGIDITY, RIGIDITY, RIGIDITY, RIGIDITY}, false, false,
               mw::model::FaceModelArgs::zero(identity.size(), 0), face.identityOptions(), nullptr,
               &face.expressionModel(), std::vector<mw::model::FaceModelArgs>(8, mw::model::FaceModelArgs::zero(50, 0)),
               &face.expressionOptions())
    {
        for (unsigned k = 0; k < 8; ++k) {
            // Yaw runs from -0.4 at k = 0 to 0.3 at k = 7, in steps of 0.1. Pitch runs from 0 to
            // 0.14. Each keyframe gets seed 20 + k and its own known expression.
            const double yaw = -0.4 + 0.1 * k;
            keyFrames.push_back(
                keyFrame(face, {0.02 * k, yaw, 0.0}, 40, 20 + k, identity, face.knownExpressionArgs(k)));
        }
        for (KeyFrameMatchings const& k : keyFrames) {
            cv::Vec3d vector;
            cv::Rodrigues(rotationOf(k.initialRotation), vector);
            // Each keyframe adds a block of 56 values: 3 Rodrigues rotation values, 3 translation
            // values, then 50 zero expression arguments. The identity arguments follow after the 8
            // blocks, from index 448 on.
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
            // For example, j = 60 is in block 1 with 60 % 56 = 4, so it is a pose value and is
            // effectively unbounded. j = 62 (offset 6) is an expression argument, and every j from
            // 448 on is an identity argument. Both of those kinds are bounded to [-1, 1].
            const bool pose = j < 8 * 56 && j % 56 < 6;
            bounds.emplace_back(pose ? -1e300 : -1.0, pose ? 1e300 : 1.0);
        }
    }

    template <class LinearSolver>
    double solve(LinearSolver&& linearSolver) const
    {
        // Each call copies the start, so every solve begins from the same point and the const
        // problem is never altered.
        std::vector<double> params = start;
        const lm::FaceSolverLMSolver solver(20, 0.001);
        // The final error is returned so that the benchmark has a value to pass to DoNotOptimize.
        return solver.run(params, *stack, linearSolver, bounds).error;
    }

    double solveEliminating() const
    {
        // The lambda has the same signature as the dense solver. It hands the system to the
        // objective's solveLinearSystem, which calls back into Cholesky.
        return solve([this](lm::detail::MatrixCv<double> const& a, cv::Mat_<double> const& b, cv::Mat_<double>& x) {
            objective->solveLinearSystem(lm::solveLinearEquationCholesky, a, b, x);
        });
    }

    // This passes Cholesky the whole damped system in one piece, with no elimination.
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
    const auto [eliminating, dense] = timeInTurn(
        state, [&] { benchmark::DoNotOptimize(f.solveEliminating()); },
        [&] { benchmark::DoNotOptimize(f.solveDense()); });
    // A ratio above 1 means the eliminating solve is faster than the dense one.
    state.counters["ratio"] = dense / eliminating;
}
BENCHMARK(BM_FitterSolveDenseOverEliminating)->Unit(benchmark::kMillisecond);

} // namespace
