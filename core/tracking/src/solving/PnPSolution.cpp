// The rigid solve of one frame.
#include "tracking/solving/PnPSolution.h"

#include <stdexcept>

#include "cn/Inliers.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/Ransac.h"
#include "tracking/Exceptions.h"
#include "tracking/experimental/Postprocessing.h"
#include "tracking/solving/LossFunctions.h"
#include "tracking/solving/Prediction.h"
#include "wn/math/Projection.h"

namespace tracking::solving {
namespace {

constexpr std::size_t MIN_FEATURES = 5;

// Only the model matrices of the previous poses are needed for the prediction.
std::vector<glm::mat4> modelsOf(std::vector<PositionAndShape> const& poses)
{
    std::vector<glm::mat4> models;
    models.reserve(poses.size());
    for (PositionAndShape const& pose : poses) {
        models.push_back(pose.model);
    }
    return models;
}

// Copies the pairs at the given indices, in index order; `operator[]` does no bounds check, so
// every index must be below `pairs.size()`.
std::vector<cn::pnp::PointPair> pick(std::vector<cn::pnp::PointPair> const& pairs,
                                     std::vector<std::size_t> const& indices)
{
    std::vector<cn::pnp::PointPair> picked;
    picked.reserve(indices.size());
    for (const std::size_t i : indices) {
        picked.push_back(pairs[i]);
    }
    return picked;
}

} // namespace

PnPSolution computePnPSolution(SolvingContext const& context, ot::tracking::ExecutorClient& client,
                               wn::geo::Geo const& geo, SolverSettings const& settings, bool estimateFocalLength,
                               ExperimentalDataProvider* experimental,
                               std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                               std::vector<glm::vec2> const& imagePoints)
{
    if (imagePoints.size() < MIN_FEATURES) {
        throw NotEnoughFeaturesException(context.previousFrame, context.frame);
    }
    // Features are matched to surface points by position, so the two lists must have the same
    // length.
    if (surfacePoints.size() != imagePoints.size()) {
        throw std::invalid_argument("computePnPSolution: one surface point per image point is needed");
    }

    // With focal estimation the starting projection uses the focal length extrapolated from the
    // previous projections; otherwise it is the frame's own projection.
    const glm::mat4 predicted = predictModelMat(modelsOf(context.previousPoses), context.fixedDoF);
    glm::mat4 projection = estimateFocalLength
        ? wn::math::setFocalLength(context.projection, predictFocalLength(context.previousProjections))
        : context.projection;
    const cn::scene::Mvp camera{predicted, context.view, glm::inverse(context.view), projection};

    // Features whose surface point is not on the geometry take no part.
    std::vector<cn::pnp::PointPair> pairs;
    // Maps a pair index back to its feature index, since features off the geometry are dropped: if
    // feature 2 is dropped, pair 2 is feature 3.
    std::vector<std::size_t> featureOfPair;
    pairs.reserve(imagePoints.size());
    featureOfPair.reserve(imagePoints.size());
    for (std::size_t i = 0; i < imagePoints.size(); ++i) {
        if (const std::optional<glm::vec3> point = wn::geo::getSurfacePoint(geo, surfacePoints[i])) {
            pairs.push_back({imagePoints[i], *point});
            featureOfPair.push_back(i);
        }
    }
    // The count is checked again because dropping features can leave too few.
    if (pairs.size() < MIN_FEATURES) {
        throw NotEnoughFeaturesException(context.previousFrame, context.frame);
    }

    std::vector<cn::pnp::PointPair> helperPairs;
    std::vector<double> helperWeights;
    solvers::decomposeHelpers(geo, context.helpers, helperPairs, helperWeights);

    ot::tracking::SmoothingCoeffs const& penalties = context.penalties;
    const cn::pnp::SmoothingConfig smoothing{penalties.depth, penalties.xyTranslations, penalties.rotations,
                                             penalties.focalLength};

    std::vector<std::size_t> consensus;
    std::vector<std::size_t> helperConsensus;
    // On agreement, `consensus` holds indices into `pairs` and only those pairs are fitted;
    // otherwise every pair is fitted, and in both cases the helper pairs are appended after them.
    const bool agreed =
        cn::pnp::runParallelRansac(camera, pairs, helperPairs, context.fixedDoF, smoothing,
                                   settings.maxReprojectionError, static_cast<std::size_t>(settings.ransacIterations),
                                   settings.minInliersRatio, estimateFocalLength, consensus, helperConsensus);
    std::vector<cn::pnp::PointPair> fitPairs = agreed ? pick(pairs, consensus) : pairs;
    fitPairs.insert(fitPairs.end(), helperPairs.begin(), helperPairs.end());

    glm::mat4 model;
    // Focal estimation replaces the projection with one built from the solved focal length;
    // without it, the starting projection stays.
    if (estimateFocalLength) {
        const auto [solved, focal] = cn::pnp::solvePnPWithFocalLengthEstimation(
            fitPairs, camera, context.fixedDoF, LOSS_FUNCTIONS, helperWeights, smoothing);
        model = solved;
        projection = wn::math::setFocalLength(context.projection, static_cast<float>(focal));
    } else {
        model = cn::pnp::solvePnP(fitPairs, camera, context.fixedDoF, LOSS_FUNCTIONS, helperWeights, smoothing);
    }

    const glm::mat4 cameraMatrix = projection * context.view;
    std::vector<std::size_t> agreeing;
    // The reported inliers are tested on all feature pairs, not only the fitted ones, using the
    // final model and projection; they are mapped back to feature indices, so features off the
    // geometry stay false.
    cn::findInliers(cameraMatrix * model, settings.maxReprojectionError, pairs, agreeing);
    std::vector<bool> inliers(imagePoints.size(), false);
    for (const std::size_t k : agreeing) {
        inliers[featureOfPair[k]] = true;
    }

    // Postprocessing runs only without focal estimation, and it gets the fitted pairs (helpers
    // included) that agree with the solved model.
    if (experimental != nullptr && !estimateFocalLength) {
        std::vector<std::size_t> fitting;
        cn::findInliers(cameraMatrix * model, settings.maxReprojectionError, fitPairs, fitting);
        model = experimental::doExperimentalPostprocessing(client, context.fixedDoF, *experimental, context.frame,
                                                           pick(fitPairs, fitting), LOSS_FUNCTIONS, model, context.view,
                                                           projection);
    }
    return {model, projection, std::move(inliers)};
}

} // namespace tracking::solving
