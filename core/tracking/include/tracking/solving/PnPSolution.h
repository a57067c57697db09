// The rigid solve of one frame: RANSAC from the predicted pose, a robust Levenberg-Marquardt fit of
// the consensus (with the focal length when it is estimated) and the features that agree with it.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "ot/tracking/ExecutorClient.h"
#include "tracking/experimental/ExperimentalDataProvider.h"
#include "tracking/solving/SolverChoice.h"
#include "tracking/solving/SolvingContext.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::solving {

struct PnPSolution {
    glm::mat4 model{1.0f};
    glm::mat4 projection{1.0f};
    std::vector<bool> inliers; // one per feature
};

// Solves context.frame from the features (surface points on `geo`, the previous frame's geometry, and
// their image points). A feature whose surface point is not on `geo` takes no part and is no inlier.
// tracking::NotEnoughFeaturesException for fewer than 5 image points. With an experimental provider
// (and a fixed focal length) the solved model is refined on the frame's edges.
PnPSolution computePnPSolution(SolvingContext const& context, ot::tracking::ExecutorClient& client,
                               wn::geo::Geo const& geo, SolverSettings const& settings, bool estimateFocalLength,
                               ExperimentalDataProvider* experimental,
                               std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                               std::vector<glm::vec2> const& imagePoints);

} // namespace tracking::solving
