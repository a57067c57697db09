// The face solve of one frame: up to two passes of the face solver, the second over the first one's
// inliers, with the keyframe's global arguments pulling the single-argument regularisations near it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "mw/model/FaceModelArgs.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/FacePnP.h"
#include "mw/solver/SolverFaceModelI.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "solvers/Helper.h"
#include "tracking/FrameRange.h"
#include "tracking/solving/SolverChoice.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/AABBox.h"
#include "wn/utils/View.h"

namespace tracking::solving {

struct FaceSolution {
    glm::mat4 model{1.0f};
    glm::mat4 projection{1.0f};
    mw::model::FaceModelArgs args;
    std::vector<bool> inliers; // one per feature
};

// Solves `frame` from the previous models and face arguments (oldest first). The keyframe's
// arguments are those of the run's start frame. tracking::NotEnoughFeaturesException for fewer than
// 5 image points.
FaceSolution computeFaceSolution(
    frame_t runFrom, frame_t previousFrame, frame_t frame, glm::mat4 const& view, glm::mat4 const& projection,
    std::vector<glm::mat4> const& previousModels, std::vector<mw::model::FaceModelArgs> const& previousArgs,
    mw::model::FaceModelArgs const& keyframeArgs, std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
    std::vector<wn::geo::SurfacePoint> const& surfacePoints, std::vector<glm::vec2> const& imagePoints,
    std::vector<solvers::Helper> const& helpers, ot::tracking::SmoothingCoeffs penalties,
    std::vector<bool> const& fixedDoF, SolverSettings const& settings, wn::math::AABBoxI const& imageBox,
    bool estimateFocalLength, bool patchModelEnabled, mw::model::PatchModelSolverParameters const& patchParameters);

// The keyframe's global arguments times a weight that falls from 1 one frame away from the run's
// start to 0.1 ten frames away, and is 0 further away.
std::vector<double> computeRegularizationInitialValue(frame_t runFrom, frame_t frame,
                                                      wn::utils::View<double const> keyframeGlobalArgs);

namespace detail {

// The options with every regularisation of one argument pulled toward targets[that argument].
// std::invalid_argument when such an argument has no target.
mw::model::HModelOptions pullTowardKeyframe(mw::model::HModelOptions options, std::vector<double> const& targets);

// One face-solver pass over some of the features.
using FacePass = std::function<mw::solver::FacePnPSolution(std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                                                           std::vector<glm::vec2> const& imagePoints)>;
// The indices of the features that agree with a pass's solution.
using FaceInlierTest = std::function<std::vector<std::size_t>(mw::solver::FacePnPSolution const&)>;

// Pass 0 over every feature; when it has at least 5 inliers, pass 1 over those. The last pass's
// solution with one inlier flag per feature.
FaceSolution runFacePasses(std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                           std::vector<glm::vec2> const& imagePoints, FacePass const& pass,
                           FaceInlierTest const& inliers);

} // namespace detail
} // namespace tracking::solving
