// The kind of pose solve of a tracking run, chosen once per run, and the run's solver settings.
#pragma once

#include <memory>

#include "ot/tracking/SmoothingCoeffs.h"

namespace wn::geo {
class SceneHolder;
}
namespace mw::solver {
class SolverFaceModelI;
}

namespace tracking::solving {

enum class SolverType : int {
    FACE = 0,
    PNP = 1, // one rigid pose
    RG = 2, // a rigged geometry: the model and every bone
};

// What the RANSAC-based solves share.
struct SolverSettings {
    double minInliersRatio = 0.6; // share of the pairs a RANSAC consensus must reach
    float maxReprojectionError = 0.0f; // pixels, cn::computeMaxPnPErr of the image size
    int ransacIterations = 500;
};

// FACE with a face model, RG with a scene holder that has bones (without focal-length estimation),
// PNP otherwise. tracking::ExecutionException when the scene has bones and the focal length is to be
// estimated, whatever else is given.
SolverType determineSolverType(std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
                               wn::geo::SceneHolder const* sceneHolder, bool estimateFocalLength);

// Each smoothing coefficient c in [0, 1] as the solvers' penalty 1e8^c − 1 (0 stays 0, 1 gives 1e8).
ot::tracking::SmoothingCoeffs smoothingToPenalty(ot::tracking::SmoothingCoeffs coefficients);

} // namespace tracking::solving
