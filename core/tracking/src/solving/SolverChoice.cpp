// The choice of the solve of a run and the penalties of its smoothing.
#include "tracking/solving/SolverChoice.h"

#include <cmath>

#include "tracking/Exceptions.h"
#include "wn/geo/SceneHolder.h"

namespace tracking::solving {

// Picks the solver from what the run has: a face model gives FACE, otherwise bones give RG and no
// bones give PNP. The bones and focal length check comes first, so even a face model run throws
// when both are set.
SolverType determineSolverType(std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
                               wn::geo::SceneHolder const* sceneHolder, bool estimateFocalLength)
{
    // A null scene holder counts as having no bones.
    const bool bones = sceneHolder != nullptr && sceneHolder->getBonesCount() > 0;
    if (bones && estimateFocalLength) {
        throw ExecutionException("You can only track with focal length estimation enabled or with bones in the "
                                 "geometry and/or fixed degrees of freedom");
    }
    if (faceModel) {
        return SolverType::FACE;
    }
    return bones ? SolverType::RG : SolverType::PNP;
}

ot::tracking::SmoothingCoeffs smoothingToPenalty(ot::tracking::SmoothingCoeffs coefficients)
{
    // Maps each coefficient c to 1e8^c − 1, so 0 gives no penalty, 0.5 gives 1e4 − 1 = 9999 and 1
    // gives 1e8 − 1. The braces below are positional and must follow the member order of
    // SmoothingCoeffs.
    const auto penalty = [](float c) { return std::pow(1e8f, c) - 1.0f; };
    return {penalty(coefficients.depth),           penalty(coefficients.xyTranslations),
            penalty(coefficients.rotations),       penalty(coefficients.focalLength),
            penalty(coefficients.faceArgs),        penalty(coefficients.boneRotations),
            penalty(coefficients.boneTranslations)};
}

} // namespace tracking::solving
