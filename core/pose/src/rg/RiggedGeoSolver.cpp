// The rigged-geometry pose solve: split the parameters, stack one objective per view, run
// Levenberg-Marquardt under a Huber and then a Tukey loss, merge the held parameters back.
#include "rg/RiggedGeoSolver.h"

#include "lm/LMSolver.h"
#include "lm/LinearSolvers.h"
#include "lm/RobustLosses.h"
#include "lm/op/StackResiduals.h"
#include "rg/RiggedGeoLMObjectiveWithSmoothing.h"

#include <stdexcept>
#include <string>

namespace rg {
namespace {

// Iteration cap for each of the two Levenberg-Marquardt runs.
constexpr std::uint64_t kMaxIterations = 10;

// Upper bound for the vertex indices a surface point may carry.
std::size_t pointCount(const wn::geo::RiggedGeo& geo)
{
    // Without bones there is no bind copy; the stored geometry is then never re-posed.
    return geo.bonesCount() != 0 ? geo.bindCopy().points.size() : geo.transformed().pointsCount();
}

// Validates the input before solving and throws std::invalid_argument naming the broken rule. A
// rig with 2 bones needs 3 start transforms, one for the root and one per bone. Each view needs
// equal counts of surface and image points, at most that many helper weights, and vertex indices
// below the geometry's point count.
void checkInputs(const wn::geo::SceneHolder& sceneHolder, const std::vector<View>& views,
                 const std::vector<DecomposedTransformation>& startTransforms)
{
    const std::size_t blocks = sceneHolder.getBonesCount() + 1;
    if (startTransforms.size() != blocks) {
        throw std::invalid_argument("rigged pose: startTransforms.size() == bones + 1 (" +
                                    std::to_string(startTransforms.size()) + " given, " + std::to_string(blocks) +
                                    " expected)");
    }
    const std::size_t points = pointCount(sceneHolder.riggedGeo());
    for (const View& view : views) {
        if (view.surfacePoints.size() != view.imagePoints.size())
            throw std::invalid_argument("rigged pose: surfacePoints.size() == imagePoints.size()");
        if (view.helperWeights.size() > view.surfacePoints.size())
            throw std::invalid_argument("rigged pose: helperWeights.size() <= surfacePoints.size()");
        for (const wn::geo::SurfacePoint& sp : view.surfacePoints) {
            if (sp.pointIds.x >= points || sp.pointIds.y >= points || sp.pointIds.z >= points)
                throw std::invalid_argument("rigged pose: surface point indices < geometry point count");
        }
    }
}

} // namespace

namespace detail {

std::shared_ptr<lm::ObjectiveFunctionI<lm::detail::MatrixCv<double>>>
buildMultiviewRGObjectiveWithSmoothing(const wn::geo::SceneHolder& sceneHolder, const std::vector<View>& views,
                                       const SmoothingConfig& config, const SplittedParams& splitParams,
                                       std::shared_ptr<lm::LossFunction> loss)
{
    // Builds one smoothed objective per view, all from the same split and sharing the one loss
    // object. stackResiduals combines them into the single objective the solver runs on.
    std::vector<lm::op::DenseObjectivePtr> perView;
    perView.reserve(views.size());
    for (const View& view : views)
        perView.push_back(
            std::make_shared<RiggedGeoLMObjectiveWithSmoothing>(config, sceneHolder, view, splitParams, loss));
    return lm::op::stackResiduals(perView);
}

} // namespace detail

std::vector<DecomposedTransformation> runMultiviewRGSolver(const wn::geo::SceneHolder& sceneHolder,
                                                           const std::vector<View>& views,
                                                           const SmoothingConfig& config,
                                                           const std::vector<bool>& fixedDoF,
                                                           const std::vector<DecomposedTransformation>& startTransforms)
{
    // Checked before the early return, so bad input throws even when there are no views to solve.
    checkInputs(sceneHolder, views, startTransforms);
    // With nothing to fit, the start transforms come back as given.
    if (views.empty())
        return startTransforms;

    // Surface points of every view go to createSplittedParams together with the start transforms
    // and the fixedDoF mask. That call yields the free values, the held values and their mask.
    std::vector<wn::geo::SurfacePoint> allPoints;
    for (const View& view : views)
        allPoints.insert(allPoints.end(), view.surfacePoints.begin(), view.surfacePoints.end());
    const detail::SplittedParams split =
        detail::createSplittedParams(sceneHolder, allPoints, startTransforms, fixedDoF);

    std::vector<double> freeParams = split.freeParams;
    // When every degree of freedom is held there is nothing to move, and the merge below
    // reproduces the held values.
    if (!freeParams.empty()) {
        const auto huber = detail::buildMultiviewRGObjectiveWithSmoothing(sceneHolder, views, config, split,
                                                                          std::make_shared<lm::HuberLoss>());
        const auto tukey = detail::buildMultiviewRGObjectiveWithSmoothing(sceneHolder, views, config, split,
                                                                          std::make_shared<lm::TukeyLoss>());
        // Both runs share freeParams and the solver, so the Tukey pass starts from wherever the
        // Huber pass leaves the values. Each run uses an SVD linear solve per step and the
        // single-precision tolerance.
        const lm::DenseLMSolver solver(kMaxIterations, lm::DenseLMSolver::kSinglePrecisionTolerance);
        solver.run(freeParams, *huber, lm::solveLinearEquationSVD);
        solver.run(freeParams, *tukey, lm::solveLinearEquationSVD);
    }

    std::vector<double> full;
    // Held and solved values are interleaved back into the full block layout before conversion to
    // one transformation per block.
    detail::mergeParams(freeParams, split.fixedParams, split.fixedMask, full);
    return detail::paramsToDecomposedTransformations(full);
}

std::vector<DecomposedTransformation> solveRiggedGeoPnP(const wn::geo::SceneHolder& sceneHolder, const glm::mat4& view,
                                                        const glm::mat4& projection, const std::vector<bool>& fixedDoF,
                                                        const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                                                        const std::vector<glm::vec2>& imagePoints,
                                                        const std::vector<DecomposedTransformation>& startTransforms,
                                                        const std::vector<double>& helperWeights,
                                                        const SmoothingConfig& config)
{
    // Single-view form of the multiview solve.
    const std::vector<View> views{View{view, projection, surfacePoints, imagePoints, helperWeights}};
    return runMultiviewRGSolver(sceneHolder, views, config, fixedDoF, startTransforms);
}

} // namespace rg
