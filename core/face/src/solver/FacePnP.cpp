// The per-frame face solve of the tracking pipeline and its inlier test.
#include "mw/solver/FacePnP.h"

#include "cn/pnp/PoseParameters.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/MFModel.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/IdentityPatchSolve.h"
#include "mw/solver/Solver.h"
#include "mw/solver/SolverFaceModelI.h"
#include "mw/solver/SurfaceDeformation.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

#include <algorithm>
#include <limits>

namespace mw::solver {
namespace {

// Values above 32 bits fail the argument check instead of wrapping.
std::uint32_t narrowSize(std::uint64_t value)
{
    WN_CHECK_ARGUMENT(value <= std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(value);
}

// The first vector fills params 0–2 and the second fills params 3–5, converted with the flag
// false.
glm::mat4 poseMatrix(std::pair<glm::vec3, glm::vec3> const& pose)
{
    const double params[6] = {pose.first.x, pose.first.y, pose.first.z, pose.second.x, pose.second.y, pose.second.z};
    return cn::pnp::detail::rotationTranslationVecToMatrix(params, false);
}

} // namespace

// Image point i is paired with surface point i, and any extra surface points are ignored. The
// initial rotation and translation are taken from mvp.model.
KeyFrameMatchings buildMatchings(cn::scene::Mvp const& mvp, std::pair<std::uint64_t, std::uint64_t> imageSize,
                                 std::span<glm::vec2 const> imagePoints,
                                 std::span<wn::geo::SurfacePoint const> surfacePoints)
{
    WN_CHECK_ARGUMENT(surfacePoints.size() >= imagePoints.size());
    KeyFrameMatchings keyFrame;
    keyFrame.matchings.reserve(imagePoints.size());
    for (std::size_t i = 0; i < imagePoints.size(); ++i) {
        keyFrame.matchings.push_back({imagePoints[i], surfacePoints[i]});
    }
    keyFrame.mvp = mvp;
    keyFrame.focalLengthNormCoef =
        wn::math::calcFocalLengthNormToFormatCoef({narrowSize(imageSize.first), narrowSize(imageSize.second)}, false);
    keyFrame.focalLengthFixed = false;
    const auto [angles, translation] = wn::math::toEulerAnglesAndTranslation(mvp.model);
    keyFrame.initialRotation = angles;
    keyFrame.initialTranslation = translation;
    return keyFrame;
}

FacePnPSolution solveFacePnP(model::MFModel const& model, model::PatchModel const& patchModel, wn::geo::Geo const& geo,
                             model::HModelOptions const& options, std::span<model::FaceModelArgs const> previousArgs,
                             float rigidity, float blinkingRigidity, float neckMovementRigidity,
                             cn::scene::Mvp const& mvp, std::pair<std::uint64_t, std::uint64_t> imageSize,
                             std::vector<bool> const& fixedDofs, bool blinkingLocked, bool neckMovementLocked,
                             SmoothingConfig const& smoothing, bool staticFocalLength,
                             std::span<wn::geo::SurfacePoint const> surfacePoints,
                             std::span<glm::vec2 const> imagePoints, std::vector<double> const& helperWeights,
                             bool refineIdentityPatch, model::PatchModelSolverParameters const& parameters)
{
    // Each solve here uses exactly one key frame.
    const std::vector<KeyFrameMatchings> keyFrames{buildMatchings(mvp, imageSize, imagePoints, surfacePoints)};
    const ActivationFunctions functions = fillActivationFunctions(options.activationFunctions);
    // Passing no expressions rigidity matches having no expression model, which satisfies the
    // constructor's checks. The starting arguments are predicted from the previous frames.
    FaceModelInfo info(model, RigidityConfig(rigidity, blinkingRigidity, neckMovementRigidity, std::nullopt),
                       blinkingLocked, neckMovementLocked, predictModelArgs(previousArgs, functions), options,
                       &patchModel);
    Solver solver(std::move(info), geo, LOSS_FUNCTIONS, helperWeights, smoothing);

    FacePnPSolution solution;
    solution.projection = mvp.projection;
    SolverResult result;
    // The solved focal length is scaled by the frame's normalisation coefficient before being
    // written into the projection. Otherwise the projection is left as given.
    if (staticFocalLength) {
        const SolverResultWithStaticFl withFocalLength = solver.solveWithStaticFocalLength(keyFrames, fixedDofs);
        solution.projection = wn::math::setFocalLength(
            mvp.projection, withFocalLength.focalLength * keyFrames.front().focalLengthNormCoef);
        result = withFocalLength;
    } else {
        result = solver.solve(keyFrames, fixedDofs);
    }
    // There is one key frame, so there is one pose.
    solution.model = poseMatrix(result.poses.front());
    solution.args = model::FaceModelArgs(result.modelArgs, patchModel.argsCount());

    // The matchings are rebuilt with the solved pose and projection, so the patch solve starts
    // from the new fit.
    if (refineIdentityPatch) {
        const cn::scene::Mvp solved{solution.model, mvp.view, mvp.viewInverse, solution.projection};
        const std::vector<KeyFrameMatchings> refined{buildMatchings(solved, imageSize, imagePoints, surfacePoints)};
        const model::PatchArgs patch = solveIdentityPatchModel(patchModel, model, result.modelArgs, nullptr,
                                                               result.keyFrameArgs, geo, refined, parameters);
        auto target = solution.args.patch();
        // Only as many patch values as both sides hold are copied.
        std::copy_n(patch.begin(), std::min(patch.size(), target.size()), target.begin());
    }
    return solution;
}

// A point is an inlier when its deformed surface position, projected and divided by w, lies within
// threshold of its image point. For example, with threshold 0.01 the squared limit is 1e-4, and an
// offset of (0.006, 0.008) gives exactly 1e-4, which is accepted.
std::vector<std::size_t> findInliers(SolverFaceModelI const& faceModel, model::FaceModelArgs const& args,
                                     glm::mat4 const& mvp, std::span<wn::geo::SurfacePoint const> surfacePoints,
                                     std::span<glm::vec2 const> imagePoints, double threshold)
{
    WN_CHECK_ARGUMENT(surfacePoints.size() == imagePoints.size());
    wn::geo::Geo const& geo = faceModel.modelGeometry();
    const double squaredThreshold = threshold * threshold;
    std::vector<std::size_t> inliers;
    for (std::size_t i = 0; i < surfacePoints.size(); ++i) {
        // Invalid surface points are skipped and are never counted as inliers.
        if (!wn::geo::surfacePointValid(geo, surfacePoints[i])) {
            continue;
        }
        const glm::dvec3 position = deformSurfacePoint(faceModel.mods(), &faceModel.patchModel(), geo, args.global(),
                                                       args.patch(), surfacePoints[i], nullptr, {});
        const glm::vec4 clip = mvp * glm::vec4(glm::vec3(position), 1.0f);
        const glm::vec2 difference = glm::vec2(clip) / clip.w - imagePoints[i];
        if (static_cast<double>(glm::dot(difference, difference)) <= squaredThreshold) {
            inliers.push_back(i);
        }
    }
    return inliers;
}

} // namespace mw::solver
