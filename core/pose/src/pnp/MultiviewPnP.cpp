// Levenberg-Marquardt refinement of a rigid model pose over one or several views.
#include "cn/pnp/MultiviewPnP.h"

#include <algorithm>
#include <limits>

#include "cn/pnp/PnPObjective.h"
#include "cn/pnp/PoseParameters.h"
#include "cn/pnp/SmoothingRegularization.h"
#include "lm/Constraints.h"
#include "lm/HelpersLoss.h"
#include "lm/LinearSolvers.h"
#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/SolverTypes.h"
#include "lm/op/StackResiduals.h"
#include "wn/Exceptions.h"

namespace cn::pnp {
namespace {

// Iteration cap of each solver run in runMultiviewPnPIteratively, one run per loss; the tolerance
// below is 2^-23 and both solvers here use it.
constexpr std::uint64_t kMaxIterations = 20;
// Iteration cap of each of the 41 solver runs of the focal-length direct search: one from the
// start, one per grid value.
constexpr std::uint64_t kDirectSearchMaxIterations = 10;
constexpr double kTolerance = 1.1920928955078125e-07;
// Bounds that focalLengthProblemBounds gives the last free parameter.
constexpr double kMinFocalLength = 100.0;
constexpr double kMaxFocalLength = 400000.0;
// Grid starts of the direct search are kGridFirstFocalLength + kGridFocalLengthStep * j for j in
// [0, 40): 100, 10100, ..., 390100, all inside the bounds above.
constexpr double kGridFirstFocalLength = 100.0;
constexpr double kGridFocalLengthStep = 10000.0;
constexpr int kGridSize = 40;

// Rejects a currentView past the end of views, a view with fewer image points than object points,
// and a view with more helper weights than object points; extra image points are allowed.
void checkViews(const std::vector<View>& views, std::size_t currentView)
{
    WN_CHECK_ARGUMENT(currentView < views.size());
    for (const View& view : views) {
        WN_CHECK_ARGUMENT(view.imagePoints.size() >= view.objectPoints.size());
        WN_CHECK_ARGUMENT(view.helperWeights.size() <= view.objectPoints.size());
    }
}

// flags cut or padded with false to `size` entries; an empty list stays empty (nothing fixed).
std::vector<bool> fitFlags(const std::vector<bool>& flags, std::size_t size)
{
    // Flags that already match the parameter count are returned as they are. Example: six pose
    // flags for a seven-entry vector become seven, with the focal length false and so free.
    if (flags.empty() || flags.size() == size)
        return flags;
    std::vector<bool> fitted(size, false);
    std::copy_n(flags.begin(), std::min(size, flags.size()), fitted.begin());
    return fitted;
}

// The seven flags of a problem with a free focal length.
std::vector<bool> withFreeFocalLength(const std::vector<bool>& flags)
{
    // Unlike fitFlags, an empty list also becomes seven false entries. A seventh input flag is
    // copied, so the focal length stays fixed when it is set; entries past seven are dropped.
    std::vector<bool> seven(7, false);
    std::copy_n(flags.begin(), std::min<std::size_t>(7, flags.size()), seven.begin());
    return seven;
}

// Six entries: three rotation values (a Rodrigues vector or Euler angles, as rodrigues selects),
// then the translation.
std::vector<double> poseParams(const glm::mat4& model, bool rodrigues)
{
    std::vector<double> params(6);
    detail::matrixToRotationTranslationVec(model, rodrigues, params.data());
    return params;
}

// Single-precision limits for every free parameter, [100, 400000] for the last one (the focal length).
lm::Constraints focalLengthProblemBounds(std::size_t freeCount)
{
    // Every bound is the float range, not infinity; with no free parameter the constraints stay
    // empty.
    const double limit = std::numeric_limits<float>::max();
    lm::Constraints bounds(freeCount, {-limit, limit});
    if (freeCount > 0)
        bounds.back() = {kMinFocalLength, kMaxFocalLength};
    return bounds;
}

// The model matrix is not part of a view: the pose travels in the parameter vector, so only mvp's
// view and projection are copied.
View singleView(const std::vector<PointPair>& pairs, const scene::Mvp& mvp, const std::vector<double>& helperWeights)
{
    View view;
    view.view = mvp.view;
    view.projection = mvp.projection;
    buildObjImgPoints(pairs, view.objectPoints, view.imagePoints);
    view.helperWeights = helperWeights;
    return view;
}

} // namespace

namespace detail {

// Fixer for views that see only the pose. With a seventh entry the focal length is dropped from
// both lists, and flags of any other length than params become an empty list, which fixes nothing.
// With six or fewer entries it is the same as the full fixer.
lm::ParametersFixer getFixerWithoutFl(const std::vector<double>& params, const std::vector<bool>& fixedDoF)
{
    const std::size_t n = params.size();
    if (n <= 6)
        return lm::ParametersFixer(params, fixedDoF);
    const std::vector<double> pose(params.begin(), params.end() - 1);
    std::vector<bool> flags;
    if (fixedDoF.size() == n)
        flags.assign(fixedDoF.begin(), fixedDoF.end() - 1);
    return lm::ParametersFixer(pose, flags);
}

} // namespace detail

// Both outputs are cleared first and filled in pair order, so index i of each refers to pair i.
void buildObjImgPoints(const std::vector<PointPair>& pairs, std::vector<glm::vec3>& objectPoints,
                       std::vector<glm::vec2>& imagePoints)
{
    objectPoints.clear();
    imagePoints.clear();
    objectPoints.reserve(pairs.size());
    imagePoints.reserve(pairs.size());
    for (const PointPair& pair : pairs) {
        objectPoints.push_back(pair.objectPoint);
        imagePoints.push_back(pair.imagePoint);
    }
}

// One residual block per view, stacked in view order. With stubOthers every view but currentView
// is solved on the pose alone through otherFixer and wrapped so it takes one more parameter whose
// Jacobian column it never writes, so only currentView's residuals depend on the focal length. A
// non-null loss wraps each block with that view's helper weights.
DenseObjectivePtr buildMultiviewPnPObjective(const std::vector<View>& views, std::size_t currentView, bool rodrigues,
                                             const lm::ParametersFixer& currentFixer,
                                             const lm::ParametersFixer& otherFixer, bool stubOthers,
                                             const std::shared_ptr<lm::LossFunction>& loss)
{
    using DenseWithLoss = lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian>;
    std::vector<DenseObjectivePtr> objectives;
    objectives.reserve(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        const View& view = views[i];
        const bool stubbed = stubOthers && i != currentView;
        DenseObjectivePtr objective =
            std::make_shared<PnPObjective>(view.objectPoints, view.imagePoints, view.view, view.projection,
                                           stubbed ? otherFixer : currentFixer, rodrigues);
        if (stubbed) {
            // The extra parameter is the last one, where the focal length sits in the current
            // view's vector; the stub hands only the leading ones to the inner objective.
            objective = std::make_shared<ObjectiveWithStubbedFl>(objective, objective->paramCount() + 1,
                                                                 objective->measurementCount());
        }
        if (loss) {
            objective =
                std::make_shared<DenseWithLoss>(objective, std::make_shared<lm::HelpersLoss>(view.helperWeights, loss));
        }
        objectives.push_back(std::move(objective));
    }
    return lm::op::stackResiduals(objectives);
}

// Solves in place: params goes in as the start and comes back with the refined free entries merged
// in; fixed entries keep their values.
void runMultiviewPnPIteratively(std::vector<double>& params, const std::vector<View>& views, std::size_t currentView,
                                bool rodrigues, const std::vector<bool>& fixedDoF, const Losses& losses,
                                const SmoothingConfig& smoothing)
{
    checkViews(views, currentView);
    const std::vector<bool> flags = fitFlags(fixedDoF, params.size());
    const lm::ParametersFixer fixer(params, flags);
    const lm::ParametersFixer fixerWithoutFl = detail::getFixerWithoutFl(params, flags);
    // With everything fixed, params is left unchanged and no solver runs.
    if (fixer.notFixedSize() == 0)
        return;

    std::vector<double> x = fixer.separateNotFixedParams(params);
    // A seventh entry is the focal length.
    const bool withFocalLength = params.size() >= 7;

    // The smoothing terms are built once, from the starting free parameters, and shared by every
    // loss run below.
    Regularizations terms;
    configureGlobalTransformSmoothingRegularization(smoothing.xyTranslation, smoothing.depth, smoothing.rotation, x,
                                                    views[currentView].view, rodrigues, fixer, terms);
    lm::Constraints bounds;
    if (withFocalLength) {
        // The current view's projection[0][0] is the focal length that the smoothing refers to;
        // allToNotFixedIdx(6) is its place among the free parameters.
        configureFocalLengthSmoothingRegularization(smoothing.focalLength, views[currentView].projection[0][0],
                                                    fixer.allToNotFixedIdx(6), terms);
        bounds = focalLengthProblemBounds(fixer.notFixedSize());
    }

    const lm::DenseStackLMSolver solver(kMaxIterations, kTolerance);
    // Losses run in sequence, each starting from x as the previous run left it; an empty list runs
    // nothing and params comes back unchanged.
    for (const std::shared_ptr<lm::LossFunction>& loss : losses) {
        DenseObjectivePtr objective =
            buildMultiviewPnPObjective(views, currentView, rodrigues, fixer, fixerWithoutFl, params.size() > 6, loss);
        const lm::ObjectiveWithRegularization<lm::DenseJacobian> regularized(std::move(objective), terms);
        solver.run(x, regularized, lm::solveLinearEquationSVD, bounds);
    }
    params = fixer.mergeParams(x);
}

// Rodrigues is chosen from fixedDoF; the model becomes six parameters, is refined, and is turned
// back into a float matrix.
glm::mat4 solvePnP(const std::vector<View>& views, std::size_t currentView, const glm::mat4& model,
                   const std::vector<bool>& fixedDoF, const Losses& losses, const SmoothingConfig& smoothing)
{
    const bool rodrigues = shouldUseRodrigues(fixedDoF);
    std::vector<double> params = poseParams(model, rodrigues);
    runMultiviewPnPIteratively(params, views, currentView, rodrigues, fixedDoF, losses, smoothing);
    return detail::rotationTranslationVecToMatrix(params.data(), rodrigues);
}

// The single-view form: pairs become view 0 with mvp's view and projection, and mvp.model is the
// start.
glm::mat4 solvePnP(const std::vector<PointPair>& pairs, const scene::Mvp& mvp, const std::vector<bool>& fixedDoF,
                   const Losses& losses, const std::vector<double>& helperWeights, const SmoothingConfig& smoothing)
{
    const std::vector<View> views{singleView(pairs, mvp, helperWeights)};
    return solvePnP(views, 0, mvp.model, fixedDoF, losses, smoothing);
}

// Appends mvp.projection[0][0] as the seventh parameter; the returned double is its refined value
// and the matrix is the refined pose.
std::pair<glm::mat4, double> solvePnPWithFocalLengthEstimation(const std::vector<PointPair>& pairs,
                                                               const scene::Mvp& mvp, const std::vector<bool>& fixedDoF,
                                                               const Losses& losses,
                                                               const std::vector<double>& helperWeights,
                                                               const SmoothingConfig& smoothing)
{
    const bool rodrigues = shouldUseRodrigues(fixedDoF);
    const std::vector<bool> flags = withFreeFocalLength(fixedDoF);
    std::vector<double> params = poseParams(mvp.model, rodrigues);
    params.push_back(mvp.projection[0][0]);
    const std::vector<View> views{singleView(pairs, mvp, helperWeights)};
    runMultiviewPnPIteratively(params, views, 0, rodrigues, flags, losses, smoothing);
    return {detail::rotationTranslationVecToMatrix(params.data(), rodrigues), params[6]};
}

// Runs the solver once from the given start, then once from each grid focal length, and keeps the
// free parameters of the run with the lowest error. The objective has no loss and stubs every view
// but currentView.
std::pair<glm::mat4, double> solvePnPWithFocalLengthDirectSearch(const std::vector<View>& views,
                                                                 std::size_t currentView, const scene::Mvp& mvp,
                                                                 const std::vector<bool>& fixedDoF)
{
    checkViews(views, currentView);
    const bool rodrigues = shouldUseRodrigues(fixedDoF);
    const std::vector<bool> flags = withFreeFocalLength(fixedDoF);
    std::vector<double> params = poseParams(mvp.model, rodrigues);
    params.push_back(mvp.projection[0][0]);

    const lm::ParametersFixer fixer(params, flags);
    const lm::ParametersFixer fixerWithoutFl = detail::getFixerWithoutFl(params, flags);
    const DenseObjectivePtr objective =
        buildMultiviewPnPObjective(views, currentView, rodrigues, fixer, fixerWithoutFl, true, nullptr);
    const lm::Constraints bounds = focalLengthProblemBounds(fixer.notFixedSize());
    const lm::DenseLMSolver solver(kDirectSearchMaxIterations, kTolerance);

    std::vector<double> best = fixer.separateNotFixedParams(params);
    // The start run sets the error to beat; a grid run replaces it only when strictly lower, so on
    // ties the earlier run stays.
    double bestError = solver.run(best, *objective, lm::solveLinearEquationSVD, bounds).error;
    std::vector<double> start = params;
    for (int j = 0; j < kGridSize; ++j) {
        // Only the focal length changes between grid starts; the pose is always the starting one,
        // never the best so far. Example: j = 3 starts at 30100.
        start[6] = kGridFirstFocalLength + kGridFocalLengthStep * j;
        std::vector<double> x = fixer.separateNotFixedParams(start);
        const double error = solver.run(x, *objective, lm::solveLinearEquationSVD, bounds).error;
        if (error < bestError) {
            bestError = error;
            best = std::move(x);
        }
    }
    const std::vector<double> full = fixer.mergeParams(best);
    return {detail::rotationTranslationVecToMatrix(full.data(), rodrigues), full[6]};
}

} // namespace cn::pnp
