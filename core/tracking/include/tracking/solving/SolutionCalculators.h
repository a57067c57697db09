// The solution calculator of a run: the solve its solver type calls for, bound to the run's settings.
#pragma once

#include <memory>
#include <vector>

#include "mw/model/PatchModel.h"
#include "mw/solver/SolverFaceModelI.h"
#include "ot/tracking/ExecutorClient.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "tracking/FrameRange.h"
#include "tracking/experimental/ExperimentalDataProvider.h"
#include "tracking/pipeline/SolutionCalculator.h"
#include "wn/geo/SceneHolder.h"
#include "wn/math/AABBox.h"

namespace tracking::solving {

// The PnP, rigged-geometry or face calculator (by determineSolverType, which may throw). The client,
// scene holder and experimental provider are kept as pointers and must outlive the calculator.
pipeline::SolutionCalculator createSolutionCalculator(
    ot::tracking::ExecutorClient& client, wn::math::AABBoxI const& imageBox, tracking::detail::FrameRange range,
    bool estimateFocalLength, ot::tracking::SmoothingCoeffs const& penalties, std::vector<bool> const& fixedDoF,
    wn::geo::SceneHolder const* sceneHolder, std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
    ExperimentalDataProvider* experimental, bool patchModelEnabled,
    mw::model::PatchModelSolverParameters const& patchParameters);

} // namespace tracking::solving
