// The face solver's parameters, bounds, optimiser schedule and results.
#include "mw/solver/Solver.h"

#include "cn/pnp/PoseParameters.h"
#include "cn/pnp/detail/RotationMath.h"
#include "lm/HelpersLoss.h"
#include "lm/LinearSolvers.h"
#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/RobustLosses.h"
#include "lm/SolverTypes.h"
#include "mw/model/HModelOptions.h"
#include "mw/solver/BaseRegularization.h"
#include "mw/solver/MWAnalyticObjective.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/EulerAngles.h"

#include <opencv2/calib3d.hpp>

#include <limits>

namespace mw::solver {

// The default loss list holds one Huber loss.
LossFunctions const LOSS_FUNCTIONS{std::make_shared<lm::HuberLoss>()};

namespace {

// One flag per pose entry, three rotation entries then three translation entries, and each set
// flag fixes that entry in every keyframe.
constexpr std::size_t MAX_FLAGS = 6;
// Iteration budget and tolerance of each loss stage, and of the final run when focal lengths are
// estimated.
constexpr std::uint64_t STAGE_ITERATIONS = 20;
constexpr double STAGE_TOLERANCE = 0.001;
// The short, loose runs used to compare starting focal lengths.
constexpr std::uint64_t TRIAL_ITERATIONS = 3;
constexpr double TRIAL_TOLERANCE = 0.5;
// Trial focal lengths: the lower bound plus these fractions of the bound range.
constexpr double TRIAL_FRACTIONS[] = {0.04, 0.16, 0.64};

using Mode = MWAnalyticObjective::FocalLengthEstimationMode;
using Stack = lm::ObjectiveWithRegularization<lm::FaceSolverMatrix>;

// Arguments beyond the group list fall in group 0, which is never locked.
std::uint64_t groupOf(std::vector<std::uint64_t> const& groups, std::size_t argument)
{
    return argument < groups.size() ? groups[argument] : 0;
}

// Arguments of a locked group are fixed in the mask: group 1 when blinking is locked and group 2
// when neck movement is locked.
bool lockedGroup(std::uint64_t group, FaceModelInfo const& info)
{
    return (info.blinkingLocked && group == 1) || (info.neckMovementLocked && group == 2);
}

// glm is column-major and cv::Matx is row-major, so the copy swaps the indices. cv::Rodrigues then
// turns the matrix into an axis-angle vector.
glm::dvec3 rotationVectorOf(glm::dmat3 const& rotation)
{
    cv::Matx33d matrix;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            matrix(row, col) = rotation[col][row];
        }
    }
    cv::Vec3d vector;
    cv::Rodrigues(matrix, vector);
    return {vector[0], vector[1], vector[2]};
}

glm::vec3 eulerAnglesOf(glm::dmat3 const& rotation)
{
    return glm::vec3(wn::math::toEulerAnglesAndTranslation(glm::dmat4(rotation)).first);
}

void checkInputs(FaceModelInfo const& info, wn::geo::Geo const& geo, std::vector<KeyFrameMatchings> const& keyFrames,
                 std::vector<bool> const& flags, std::size_t helpers)
{
    // Each flag fixes one of the six pose entries, so more than six cannot map onto a block.
    WN_CHECK_ARGUMENT(flags.size() <= MAX_FLAGS);
    WN_CHECK_ARGUMENT(info.expressionModel == nullptr || info.keyFrameArgs.size() == keyFrames.size());
    std::size_t matchings = 0;
    for (KeyFrameMatchings const& keyFrame : keyFrames) {
        for (Matching const& matching : keyFrame.matchings) {
            WN_CHECK_ARGUMENT(wn::geo::surfacePointValid(geo, matching.surfacePoint));
        }
        matchings += keyFrame.matchings.size();
    }
    // There cannot be more helper weights than there are matchings.
    WN_CHECK_ARGUMENT(helpers <= matchings);
}

} // namespace

// One solve's parameter layout, fixer, regularisations and bounds. free and bounds are in free
// order, and free is updated in place by the runs.
struct Solver::Problem {
    bool rodrigues = true;
    Mode mode = MWAnalyticObjective::NO_FL_ESTIMATION;
    std::size_t expressionArgs = 0;
    std::vector<double> initial; // full vector
    // Behind a pointer: the pose smoothing terms keep a reference to it.
    std::unique_ptr<lm::ParametersFixer> fixer;
    std::vector<double> free;
    Regularizations regularizations;
    lm::Constraints bounds;
};

// An empty loss list gets one default-constructed entry, so runSolver runs at least one stage and
// lossFunctions.back() in runSolverWithFl has an element.
Solver::Solver(FaceModelInfo description, wn::geo::Geo const& geo, LossFunctions lossFunctions,
               std::vector<double> helperWeights, SmoothingConfig smoothing)
    : description_(std::move(description)), geo(geo), lossFunctions(std::move(lossFunctions)),
      helperWeights(std::move(helperWeights)), smoothing(smoothing)
{
    if (this->lossFunctions.empty()) {
        this->lossFunctions.emplace_back();
    }
}

// Builds the full vector in the layout MWAnalyticObjective checks: per keyframe the rotation,
// translation and expression arguments, then the main arguments, then the normalised focal
// lengths. It then derives the fixed mask, the fixer, the regularisations and the bounds.
Solver::Problem Solver::prepare(FaceModelInfo& working, std::vector<KeyFrameMatchings> const& keyFrames,
                                std::vector<bool> const& flags, FocalLengths focalLengths) const
{
    checkInputs(working, geo, keyFrames, flags, helperWeights.size());
    // Paired with applyActivationFunctions(false) in processBaseResultParams once the solved
    // values are written back.
    working.applyActivationFunctions(true);

    Problem problem;
    problem.rodrigues = cn::pnp::shouldUseRodrigues(flags);
    problem.mode = focalLengths == FocalLengths::STATIC ? MWAnalyticObjective::STATIC_FL_ESTIMATION
        : focalLengths == FocalLengths::VARYING         ? MWAnalyticObjective::VARYING_FL_ESTIMATION
                                                        : MWAnalyticObjective::NO_FL_ESTIMATION;
    const bool expressions = working.expressionModel != nullptr;
    problem.expressionArgs = expressions ? working.keyFrameArgs.front().globalArgsCount() : 0;
    const std::size_t n = keyFrames.size();
    const std::size_t block = 6 + problem.expressionArgs;
    const std::size_t mainArgs = working.args.globalArgsCount();

    // Initial parameters.
    std::vector<double>& initial = problem.initial;
    for (std::size_t k = 0; k < n; ++k) {
        const glm::dvec3 angles(keyFrames[k].initialRotation);
        // The initial rotation is given as angles. In Rodrigues mode it is turned into a matrix
        // and then into an axis-angle vector.
        const glm::dvec3 rotation =
            problem.rodrigues ? rotationVectorOf(cn::pnp::detail::rotationMatrix(angles, false, nullptr)) : angles;
        initial.insert(initial.end(), {rotation.x, rotation.y, rotation.z});
        const glm::dvec3 translation(keyFrames[k].initialTranslation);
        initial.insert(initial.end(), {translation.x, translation.y, translation.z});
        if (expressions) {
            const auto args = working.keyFrameArgs[k].global();
            initial.insert(initial.end(), args.begin(), args.end());
        }
    }
    const auto mainValues = working.args.global();
    initial.insert(initial.end(), mainValues.begin(), mainValues.end());
    // Static mode starts from the mean normalised focal length. Example: 1.2 and 1.4 give 1.3. The
    // division needs at least one keyframe.
    if (focalLengths == FocalLengths::STATIC) {
        float sum = 0.0f;
        for (KeyFrameMatchings const& keyFrame : keyFrames) {
            sum += keyFrame.mvp.projection[0][0] / keyFrame.focalLengthNormCoef;
        }
        initial.push_back(sum / static_cast<float>(n));
    } else if (focalLengths == FocalLengths::VARYING) {
        for (KeyFrameMatchings const& keyFrame : keyFrames) {
            initial.push_back(keyFrame.mvp.projection[0][0] / keyFrame.focalLengthNormCoef);
        }
    }

    // Fixed mask.
    std::vector<bool> mask(initial.size(), false);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            // flags[i] fixes pose entry i of every keyframe.
            mask[k * block + i] = flags[i];
        }
        if (expressions) {
            for (std::size_t i = 0; i < problem.expressionArgs; ++i) {
                if (lockedGroup(groupOf(working.expressionOptions->argumentGroups, i), working)) {
                    mask[k * block + 6 + i] = true;
                }
            }
        }
    }
    for (std::size_t i = 0; i < mainArgs; ++i) {
        if (lockedGroup(groupOf(working.options.get().argumentGroups, i), working)) {
            mask[n * block + i] = true;
        }
    }
    // In varying mode a keyframe flagged fixed keeps its focal length. The static entry is never
    // masked.
    if (focalLengths == FocalLengths::VARYING) {
        for (std::size_t k = 0; k < n; ++k) {
            mask[n * block + mainArgs + k] = keyFrames[k].focalLengthFixed;
        }
    }
    problem.fixer = std::make_unique<lm::ParametersFixer>(initial, mask);
    lm::ParametersFixer const& fixer = *problem.fixer;
    problem.free = fixer.separateNotFixedParams(initial);

    configureBaseRegularization(geo, keyFrames, problem.free, working, smoothing, fixer, problem.rodrigues,
                                problem.regularizations);
    if (focalLengths == FocalLengths::STATIC) {
        // The static term uses the last free index, which is the focal length because that entry
        // is last and always free.
        configureStaticFlMinExtremalValueRegularization(fixer.notFixedSize(), problem.regularizations);
    } else if (focalLengths == FocalLengths::VARYING) {
        configureVaryingFlMinExtremalValueRegularization(keyFrames, fixer, problem.regularizations);
    }

    // Bounds, in free order.
    for (std::size_t j = 0; j < initial.size(); ++j) {
        if (fixer.allToNotFixedIdx(j) == lm::ParametersFixer::UNDEFINED_IDX) {
            continue;
        }
        if (j >= n * block + mainArgs) {
            problem.bounds.emplace_back(MIN_FOCAL_LENGTH, MAX_FOCAL_LENGTH);
        } else if (j >= n * block || j % block >= 6) {
            problem.bounds.emplace_back(-1.0, 1.0);
        } else {
            problem.bounds.emplace_back(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
        }
    }
    return problem;
}

namespace {

// The objective with one stage's loss, stacked with the regularisations, and its optimiser runs.
class Stage {
public:
    Stage(std::shared_ptr<MWAnalyticObjective> objective, std::vector<double> const& helperWeights,
          std::shared_ptr<lm::LossFunction> loss, Regularizations const& regularizations)
        : objective(std::move(objective))
    {
        auto withLoss = std::make_shared<lm::MatrixBasedObjectiveWithLoss<lm::FaceSolverMatrix>>(
            this->objective, std::make_shared<lm::HelpersLoss>(helperWeights, std::move(loss)));
        const std::uint64_t params = withLoss->paramCount();
        // Each regularisation adds one measurement row after the objective's residuals.
        const std::uint64_t measurements = withLoss->measurementCount() + regularizations.size();
        stack = std::make_unique<Stack>(withLoss, params, measurements, regularizations);
    }

    // Runs the optimiser on the stacked objective. Its linear steps go through the objective's
    // keyframe elimination, with Cholesky as the dense solver.
    lm::RunResult run(std::vector<double>& params, std::uint64_t maxIterations, double tolerance,
                      lm::Constraints const& bounds) const
    {
        const lm::FaceSolverLMSolver solver(maxIterations, tolerance);
        MWAnalyticObjective const& eliminating = *objective;
        return solver.run(
            params, *stack,
            [&](lm::detail::MatrixCv<double> const& a, cv::Mat_<double> const& b, cv::Mat_<double>& x) {
                eliminating.solveLinearSystem(lm::solveLinearEquationCholesky, a, b, x);
            },
            bounds);
    }

private:
    std::shared_ptr<MWAnalyticObjective> objective;
    std::unique_ptr<Stack> stack;
};

} // namespace

void Solver::record(LMRunRecord const& run) const
{
    if (observer_) {
        observer_(run);
    }
}

// Runs one stage per loss in list order. Each stage starts from the previous stage's result,
// because problem.free is updated in place.
void Solver::runSolver(Problem& problem, FaceModelInfo const& working,
                       std::vector<KeyFrameMatchings> const& keyFrames) const
{
    const auto objective =
        std::make_shared<MWAnalyticObjective>(working, geo, keyFrames, *problem.fixer, problem.mode, problem.rodrigues);
    for (std::shared_ptr<lm::LossFunction> const& loss : lossFunctions) {
        const Stage stage(objective, helperWeights, loss, problem.regularizations);
        const lm::RunResult result = stage.run(problem.free, STAGE_ITERATIONS, STAGE_TOLERANCE, problem.bounds);
        record({STAGE_ITERATIONS, STAGE_TOLERANCE, std::nullopt, std::nullopt, result.error});
    }
}

// A short run from the initial values comes first. When the chosen focal length is free, three
// more short runs start from trial focal lengths, and the lowest error is kept in problem.free.
// The final run uses the remaining budget: 4 short runs of 3 iterations take 12, otherwise 3.
void Solver::runSolverWithFl(Problem& problem, FaceModelInfo const& working,
                             std::vector<KeyFrameMatchings> const& keyFrames, std::size_t focalLengthFreeIdx,
                             bool varying) const
{
    const auto objective = std::make_shared<MWAnalyticObjective>(working, geo, keyFrames, *problem.fixer,
                                                                 varying ? MWAnalyticObjective::VARYING_FL_ESTIMATION
                                                                         : MWAnalyticObjective::STATIC_FL_ESTIMATION,
                                                                 problem.rodrigues);
    const Stage stage(objective, helperWeights, lossFunctions.back(), problem.regularizations);
    const bool trials = focalLengthFreeIdx != lm::ParametersFixer::UNDEFINED_IDX;
    const auto focalLengthOf = [&](std::vector<double> const& params) -> std::optional<double> {
        return trials ? std::optional<double>(params[focalLengthFreeIdx]) : std::nullopt;
    };

    const auto run = [&](std::vector<double>& params, std::uint64_t iterations, double tolerance) {
        const std::optional<double> start = focalLengthOf(params);
        const double error = stage.run(params, iterations, tolerance, problem.bounds).error;
        record({iterations, tolerance, start, focalLengthOf(params), error});
        return error;
    };

    // The trial vector is not reset between trials, so each trial keeps the other parameters from
    // the previous trial's result and overrides only the focal length.
    std::vector<double> trial = problem.free;
    double best = run(trial, TRIAL_ITERATIONS, TRIAL_TOLERANCE);
    problem.free = trial;
    if (trials) {
        for (const double fraction : TRIAL_FRACTIONS) {
            // Example: a range of 10 to 60 gives trials at 12, 18 and 42.
            trial[focalLengthFreeIdx] = MIN_FOCAL_LENGTH + fraction * (MAX_FOCAL_LENGTH - MIN_FOCAL_LENGTH);
            const double error = run(trial, TRIAL_ITERATIONS, TRIAL_TOLERANCE);
            if (error < best) {
                best = error;
                problem.free = trial;
            }
        }
    }
    run(problem.free, MAX_LM_ITERATIONS_WITH_FL_ESTIMATION - (trials ? 12 : 3), STAGE_TOLERANCE);
}

// Converts Rodrigues rotations back to Euler angles. It then writes each keyframe's expression
// arguments and the main arguments into working and undoes the activation, so the returned
// arguments are in model space.
SolverResult Solver::processBaseResultParams(Problem const& problem, FaceModelInfo& working,
                                             std::vector<double> const& full, std::size_t keyFramesCount) const
{
    const std::size_t block = 6 + problem.expressionArgs;
    SolverResult result;
    for (std::size_t k = 0; k < keyFramesCount; ++k) {
        const glm::dvec3 rotation(full[k * block], full[k * block + 1], full[k * block + 2]);
        const glm::vec3 angles = problem.rodrigues
            ? eulerAnglesOf(cn::pnp::detail::rotationMatrix(rotation, true, nullptr))
            : glm::vec3(rotation);
        const glm::vec3 translation(full[k * block + 3], full[k * block + 4], full[k * block + 5]);
        result.poses.emplace_back(angles, translation);
        if (working.expressionModel != nullptr) {
            auto args = working.keyFrameArgs[k].global();
            std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(k * block + 6), args.size(), args.begin());
        }
    }
    auto mainArgs = working.args.global();
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(keyFramesCount * block), mainArgs.size(), mainArgs.begin());
    working.applyActivationFunctions(false);
    result.modelArgs = working.args.global().toVector();
    for (model::FaceModelArgs const& entry : working.keyFrameArgs) {
        result.keyFrameArgs.push_back(entry.global().toVector());
    }
    return result;
}

// The solve runs on a copy, and description_ is replaced only after it finishes, so a throw leaves
// it unchanged.
SolverResult Solver::solve(std::vector<KeyFrameMatchings> const& keyFrames, std::vector<bool> const& flags)
{
    FaceModelInfo working = description_;
    Problem problem = prepare(working, keyFrames, flags, FocalLengths::NONE);
    runSolver(problem, working, keyFrames);
    SolverResult result =
        processBaseResultParams(problem, working, problem.fixer->mergeParams(problem.free), keyFrames.size());
    description_ = std::move(working);
    return result;
}

SolverResultWithStaticFl Solver::solveWithStaticFocalLength(std::vector<KeyFrameMatchings> const& keyFrames,
                                                            std::vector<bool> const& flags)
{
    WN_CHECK_ARGUMENT(!keyFrames.empty());
    FaceModelInfo working = description_;
    Problem problem = prepare(working, keyFrames, flags, FocalLengths::STATIC);
    // The static focal length is the last free parameter.
    runSolverWithFl(problem, working, keyFrames, problem.fixer->notFixedSize() - 1, false);
    const std::vector<double> full = problem.fixer->mergeParams(problem.free);
    SolverResultWithStaticFl result;
    static_cast<SolverResult&>(result) = processBaseResultParams(problem, working, full, keyFrames.size());
    result.focalLength = static_cast<float>(full.back());
    description_ = std::move(working);
    return result;
}

SolverResultWithVaryingFl Solver::solveWithVaryingFocalLength(std::vector<KeyFrameMatchings> const& keyFrames,
                                                              std::size_t keyFrameIndex, std::vector<bool> const& flags)
{
    WN_CHECK_ARGUMENT(keyFrameIndex < keyFrames.size());
    FaceModelInfo working = description_;
    Problem problem = prepare(working, keyFrames, flags, FocalLengths::VARYING);
    const std::size_t n = keyFrames.size();
    const std::size_t total = problem.initial.size();
    // The free index of the selected keyframe's focal length. It is UNDEFINED_IDX when that
    // keyframe's focal length is fixed, which turns the trials off.
    runSolverWithFl(problem, working, keyFrames, problem.fixer->allToNotFixedIdx(total - n + keyFrameIndex), true);
    const std::vector<double> full = problem.fixer->mergeParams(problem.free);
    SolverResultWithVaryingFl result;
    static_cast<SolverResult&>(result) = processBaseResultParams(problem, working, full, n);
    for (std::size_t k = 0; k < n; ++k) {
        result.focalLengths.push_back(static_cast<float>(full[total - n + k]));
    }
    description_ = std::move(working);
    return result;
}

// Counts only the set flags: fewer than 3 need 4 pins, and otherwise 7 minus the count, so 3 needs
// 4, 4 needs 3, 5 needs 2 and 6 needs 1.
std::uint64_t calcNeededPinCount(std::vector<bool> const& flags)
{
    WN_CHECK_ARGUMENT(flags.size() <= MAX_FLAGS);
    const auto set = static_cast<std::uint64_t>(std::count(flags.begin(), flags.end(), true));
    return set < 3 ? 4 : 7 - set;
}

// Extrapolates linearly from the last two argument sets in raw space, as 2·last − previous, and
// then reapplies the activation. Example: with an identity activation, 0.2 then 0.3 predict 0.4. A
// single set is returned as it is, and arguments past the previous set's count keep their last
// values.
model::FaceModelArgs predictModelArgs(std::span<model::FaceModelArgs const> args, ActivationFunctions const& functions)
{
    WN_CHECK_ARGUMENT(!args.empty());
    model::FaceModelArgs result = args.back();
    if (args.size() < 2) {
        return result;
    }
    model::FaceModelArgs const& previous = args[args.size() - 2];
    const std::size_t count = previous.globalArgsCount();
    WN_CHECK_ARGUMENT(count <= result.globalArgsCount());
    WN_CHECK_ARGUMENT(count <= functions.size());
    for (std::size_t i = 0; i < count; ++i) {
        ActivationFunction const& f = *functions[i];
        result[i] = f.calcFunction(2.0 * f.calcInverse(result[i]) - f.calcInverse(previous[i]));
    }
    return result;
}

} // namespace mw::solver
