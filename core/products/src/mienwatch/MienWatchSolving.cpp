// The face tracker's solve for the pins of one keyframe: its pose and expression (and, on request, its
// focal length) by the face solver, or its pose alone when the pins are too few; then, with the patch
// model on, the expression's patch arguments.
#include "wn/detail/MienWatchImpl.h"

#include "MienWatchChecks.h"
#include "mw/solver/IdentityPatchSolve.h"
#include "mw/solver/Solver.h"
#include "wn/detail/PinSolving.h"
#include "wn/detail/SolvedPose.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

#include <algorithm>

namespace wn::detail {

namespace {
namespace checks_table = mienwatch_checks;

// Fewer pins than this give no focal length, whatever was asked.
constexpr std::size_t MIN_PINS_FOR_FOCAL_LENGTH = 4;
} // namespace

void MienWatchImpl::solveForCurrentPins(int currentFrame, bool estimateFocalLength)
{
    // Solving needs a keyframe. Estimating the focal length is refused in CAMERA mode, because
    // there the focal length belongs to the camera.
    checks::require(isKeyAt(currentFrame), checks_table::SOLVE_KEYFRAME);
    checks::require(!estimateFocalLength || focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH,
                    checks_table::SOLVE_ESTIMATION);
    // What a solve writes, put back when it fails: the expressions, the keyframe's pose and the focal
    // length of the mode, which the store keeps for the keyframe in ZOOM mode and once in STATIC mode.
    const FaceGeoProcessor expressions = faceGeoProcessor_;
    const glm::mat4 pose = resultsStorage_->modelMatAt(currentFrame);
    const FocalLengthMode mode = focalLengthMode();
    // In CAMERA mode this stays 0. That is harmless, because the rollback below writes the focal
    // length back only in STATIC or ZOOM mode.
    float focalLength = 0.0f;
    if (mode == FocalLengthMode::STATIC_FOCAL_LENGTH) {
        focalLength = resultsStorage_->staticFocalLength();
    } else if (mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        focalLength = resultsStorage_->zoomFocalLengthAt(currentFrame);
    }
    try {
        solveAndRefine(currentFrame, estimateFocalLength);
        // A non-finite pose, or arguments outside the tracked limits, throws here, so a bad result
        // goes through the same rollback as a solver failure.
        checks::require(isFinite(modelMat(currentFrame)) &&
                            faceGeoProcessor_.args().withinLimits(face_ranges::TRACKED_ARGUMENTS),
                        checks_table::SOLVE_RESULT);
    } catch (...) {
        faceGeoProcessor_ = expressions;
        resultsStorage_->setModelMatAt(currentFrame, pose);
        // The focal length is restored only when estimation was requested, since only then can
        // solveAndRefine have written it.
        if (estimateFocalLength && mode == FocalLengthMode::STATIC_FOCAL_LENGTH) {
            resultsStorage_->setStaticFocalLength(focalLength);
        } else if (estimateFocalLength && mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            resultsStorage_->setZoomFocalLengthAt(currentFrame, focalLength);
        }
        // Rethrows the original exception once the previous state is back in place.
        throw;
    }
}

void MienWatchImpl::solveAndRefine(int currentFrame, bool estimateFocalLength)
{
    const mw::solver::KeyFrameMatchings keyframe = loadMatchings(currentFrame);
    // Too few pins for a full solve: only the pose is fitted, from the current expression's
    // geometry. The expression is untouched, and no focal length is set even if one was asked for.
    if (keyframe.matchings.size() < mw::solver::calcNeededPinCount(fixedDofs_)) {
        updateModelMatUnchecked(
            currentFrame,
            computeTransform(pins(currentFrame), appliedArgsModelGeoAt(currentFrame), keyframe.mvp, fixedDofs_));
        return;
    }
    mw::solver::Solver solver(makeModelInfo(currentFrame), scaledInputGeo(), {}, {}, {});
    const std::vector<mw::solver::KeyFrameMatchings> keyframes{keyframe};
    mw::solver::SolverResult result;
    // Both a request and at least four pins are needed. With a request and three pins, the plain
    // solve runs and the stored focal length stays unchanged.
    if (estimateFocalLength && keyframe.matchings.size() >= MIN_PINS_FOR_FOCAL_LENGTH) {
        const mw::solver::SolverResultWithStaticFl withFocalLength =
            solver.solveWithStaticFocalLength(keyframes, fixedDofs_);
        // The solver works with a normalized focal length. Multiplying by the image-format
        // coefficient converts it back to the units the store holds.
        const float focalLength = withFocalLength.focalLength * keyframe.focalLengthNormCoef;
        // ZOOM mode keeps one focal length per frame. The other mode reachable here is STATIC,
        // since CAMERA with estimation is refused above, and it keeps a single value.
        if (focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            setZoomFocalLength(currentFrame, focalLength);
        } else {
            setStaticFocalLength(focalLength);
        }
        result = withFocalLength;
    } else {
        result = solver.solve(keyframes, fixedDofs_);
    }
    processSolverResult(result, currentFrame);
    if (usePatchModel_) {
        // Loaded again: the patch solve's rays must start from the pose just solved.
        refineExpressionsUsingPatches(currentFrame, {loadMatchings(currentFrame)});
    }
}

mw::solver::KeyFrameMatchings MienWatchImpl::loadMatchings(int frame) const
{
    mw::solver::KeyFrameMatchings keyframe;
    // The matchings come from this frame's pins. The starting rotation and translation are read
    // back from the frame's current model matrix.
    keyframe.matchings = pins2matchings(pins(frame));
    keyframe.mvp = mvpAt(frame);
    std::tie(keyframe.initialRotation, keyframe.initialTranslation) =
        math::toEulerAnglesAndTranslation(keyframe.mvp.model);
    const auto [width, height] = cameraInput_->imageSize();
    // The coefficient is computed from the camera input's image size, the same factor applied to
    // the solved focal length above.
    keyframe.focalLengthNormCoef = math::calcFocalLengthNormToFormatCoef(
        {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, true);
    return keyframe;
}

mw::solver::FaceModelInfo MienWatchImpl::makeModelInfo(int frame) const
{
    mw::FaceModel const& model = faceModel();
    // The patch model is handed over only when the patch model is in use; otherwise the solver
    // receives a null pointer.
    return mw::solver::FaceModelInfo(
        model.emotionsMods().model,
        mw::solver::RigidityConfig(rigidity_, blinkingRigidity_, neckMovementRigidity_, std::nullopt), blinkingLocked_,
        neckMovementLocked_, expression(frame), model.emotionsMods().options,
        usePatchModel_ ? &model.expressionPatchModel() : nullptr);
}

void MienWatchImpl::processSolverResult(mw::solver::SolverResult const& result, int frame)
{
    // The solver's arguments are wrapped with the model's patch-argument count, so the stored
    // expression keeps the patch slots the refinement below fills.
    setExpression(frame, mw::model::FaceModelArgs(result.modelArgs, faceModel().expressionPatchModel().argsCount()));
    // Only the first pose is read, since exactly one keyframe was passed to the solver.
    auto const& [angles, translation] = result.poses.at(0);
    checks::require(isKeyAt(frame), checks_table::MIENWATCH_CHECKS.updateModelMat);
    updateModelMatUnchecked(frame, poseToModelMat(angles, translation));
}

void MienWatchImpl::refineExpressionsUsingPatches(int frame,
                                                  std::vector<mw::solver::KeyFrameMatchings> const& keyframes)
{
    mw::FaceModel const& model = faceModel();
    const mw::model::FaceModelArgs solved = expression(frame);
    const mw::model::PatchArgs patchArgs = mw::solver::solveIdentityPatchModel(
        model.expressionPatchModel(), model.emotionsMods().model, solved.global(), nullptr,
        std::vector<mw::model::GlobalArgs>{}, scaledInputGeo(), keyframes, patchModelSolverParameters_);
    mw::model::FaceModelArgs refined = expression(frame);
    // Copies only as many values as both sides hold. Surplus solved patch arguments are dropped,
    // and any missing ones keep their stored values; writing starts right after the global
    // arguments.
    const std::size_t count = std::min<std::size_t>(patchArgs.size(), refined.patchArgsCount());
    std::copy_n(patchArgs.begin(), count, refined.globalEnd());
    setExpression(frame, refined);
}

} // namespace wn::detail
