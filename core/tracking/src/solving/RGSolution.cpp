// The rigged-geometry solve of one frame.
#include "tracking/solving/RGSolution.h"

#include <stdexcept>

#include "EulerMatrix.h"
#include "rg/RiggedGeoSolver.h"
#include "tracking/Exceptions.h"
#include "wn/math/EulerAngles.h"

namespace tracking::solving {

RGSolution computeRGSolution(SolvingContext const& context, wn::geo::SceneHolder const& sceneHolder,
                             std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                             std::vector<glm::vec2> const& imagePoints)
{
    // The minimum of five is counted on the features alone, before any helpers are added.
    if (imagePoints.size() < 5) {
        throw NotEnoughFeaturesException(context.previousFrame, context.frame);
    }
    // The rigged solve starts from the previous pose's bones, so that pose must exist and carry
    // bone transforms.
    if (context.previousPoses.empty() || !context.previousPoses.back().boneTransforms) {
        throw std::logic_error("computeRGSolution: the previous pose of a rigged run carries no bone transforms");
    }

    std::vector<wn::geo::SurfacePoint> points = surfacePoints;
    std::vector<glm::vec2> pixels = imagePoints;
    std::vector<double> helperWeights;
    // Helpers are appended to copies of the feature lists, and the caller's vectors are left
    // unchanged.
    solvers::decomposeHelpers(context.helpers, points, pixels, helperWeights);

    PositionAndShape const& last = context.previousPoses.back();
    // Start layout: entry 0 is the rigid model, followed by one entry per bone in the same order;
    // the solved vector is read back with this layout.
    std::vector<rg::DecomposedTransformation> start{wn::math::toEulerAnglesAndTranslation(last.model)};
    for (glm::mat4 const& bone : *last.boneTransforms) {
        start.push_back(wn::math::toEulerAnglesAndTranslation(bone));
    }

    ot::tracking::SmoothingCoeffs const& penalties = context.penalties;
    const rg::SmoothingConfig smoothing{penalties.depth, penalties.xyTranslations, penalties.rotations,
                                        penalties.boneRotations, penalties.boneTranslations};
    const std::vector<rg::DecomposedTransformation> solved =
        rg::solveRiggedGeoPnP(sceneHolder, context.view, context.projection, context.fixedDoF, points, pixels, start,
                              helperWeights, smoothing);

    RGSolution solution;
    // `at(0)` throws if the solver returns nothing; the entries after it become bone transforms in
    // order.
    solution.model = detail::rigidMatrix(solved.at(0).first, solved.at(0).second);
    for (std::size_t b = 1; b < solved.size(); ++b) {
        solution.boneTransforms.push_back(detail::rigidMatrix(solved[b].first, solved[b].second));
    }
    // No inlier test is run here: every feature, helpers excluded, is reported as an inlier.
    solution.inliers.assign(surfacePoints.size(), true);
    return solution;
}

} // namespace tracking::solving
