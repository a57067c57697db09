// The face fitter's solve: pins of every keyframe into identity, expressions, poses and focal lengths,
// then the identity patch refinement; and the settings that steer it.
#include "wn/detail/MienForgeImpl.h"

#include "MienForgeChecks.h"
#include "mw/solver/IdentityPatchSolve.h"
#include "mw/solver/Solver.h"
#include "wn/detail/PinSolving.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

#include <algorithm>
#include <cmath>

namespace wn::detail {

using namespace mienforge_checks;

namespace {

// The current keyframe needs at least this many pins before any focal length is estimated; in
// varying mode a keyframe with fewer pins keeps its focal length fixed.
constexpr std::size_t MIN_PINS_FOR_FOCAL_LENGTH = 5;

} // namespace

void MienForgeImpl::solveForCurrentPins(int currentFrame)
{
    require(isKeyAt(currentFrame), SOLVE_FOR_CURRENT_PINS);
    // What a solve writes, put back when it fails: a failed call changes nothing.
    const std::map<int, glm::mat4> modelMats = m_modelMats;
    // Pins, keyframes and settings are not copied, because the solve reads them but never writes
    // them.
    const FocalLengthData focalLengths = m_focalLengthData;
    const mw::pt::ModelArgsAnimatedStorage identity = m_globalArgs;
    const mw::pt::ModelArgsAnimatedStorage expressions = m_localArgs;
    try {
        solveAndRefine(currentFrame);
        // Runs inside the try, so a finished solve whose result fails the storability test is
        // undone as well.
        require(solutionIsStorable(), SOLVE_RESULT);
    } catch (...) {
        m_modelMats = modelMats;
        m_focalLengthData = focalLengths;
        m_globalArgs = identity;
        m_localArgs = expressions;
        throw;
    }
}

bool MienForgeImpl::solutionIsStorable() const
{
    // Holds when every model matrix is finite, the focal length data's projectsAt holds for all
    // keyframes, and identity and expression arguments lie within face_ranges::FITTED_ARGUMENTS.
    return std::all_of(m_modelMats.begin(), m_modelMats.end(),
                       [](auto const& entry) { return isFinite(entry.second); }) &&
        m_focalLengthData.projectsAt(*m_cameraInput, keyframes()) &&
        m_globalArgs.withinLimits(face_ranges::FITTED_ARGUMENTS) &&
        m_localArgs.withinLimits(face_ranges::FITTED_ARGUMENTS);
}

void MienForgeImpl::solveAndRefine(int currentFrame)
{
    std::vector<int> keyframes;
    // Only keyframes with pins take part. keyframes is filled in step with matchings, so index i
    // names the same frame in both.
    const std::vector<mw::solver::KeyFrameMatchings> matchings = loadMatchings(keyframes);
    const auto current = std::find(keyframes.begin(), keyframes.end(), currentFrame);
    // A current frame without pins leaves everything unchanged.
    if (current == keyframes.end()) {
        return;
    }
    const auto i = static_cast<std::size_t>(current - keyframes.begin());
    // With too few pins for a full solve given m_fixedDoF, only the current frame's pose is fitted
    // to its pins. Identity, expressions, focal lengths and other frames stay as they were.
    if (matchings[i].matchings.size() < mw::solver::calcNeededPinCount(m_fixedDoF)) {
        const glm::mat4 transform =
            computeTransform(pins(currentFrame), appliedArgsModelAt(currentFrame), matchings[i].mvp, m_fixedDoF);
        m_modelMats[currentFrame] = transform;
        return;
    }
    faceSolveForMatchings(keyframes, matchings, i);
    if (m_usePatches) {
        // Matchings loaded afresh, so the patch solve's rays use the poses just solved.
        refineIdentityUsingPatches({}, {});
    }
}

std::vector<mw::solver::KeyFrameMatchings> MienForgeImpl::loadMatchings(std::vector<int>& keyframes) const
{
    // Cleared first so that entries from an earlier use cannot misalign with the returned list.
    keyframes.clear();
    std::vector<mw::solver::KeyFrameMatchings> all;
    for (int frame : m_keyframes) {
        std::vector<mw::solver::Matching> matchings = pins2matchings(pins(frame));
        if (matchings.empty()) {
            continue;
        }
        mw::solver::KeyFrameMatchings entry;
        // Uses the frame's current pose and projection as the solve's starting camera.
        entry.mvp = mvpAt(frame);
        const auto [width, height] = m_cameraInput->imageSize(frame);
        // The solver's focal lengths for this frame are multiplied by this coefficient to get the
        // stored values.
        entry.focalLengthNormCoef = math::calcFocalLengthNormToFormatCoef(
            {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}, true);
        // Always false in the other modes. The && and || short-circuits call focalLengthFixedAt
        // only in varying mode and only for frames with at least five pins, so its checks hold
        // here.
        entry.focalLengthFixed = m_focalLengthData.m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH &&
            (matchings.size() < MIN_PINS_FOR_FOCAL_LENGTH || focalLengthFixedAt(frame));
        std::tie(entry.initialRotation, entry.initialTranslation) = math::toEulerAnglesAndTranslation(entry.mvp.model);
        entry.matchings = std::move(matchings);
        all.push_back(std::move(entry));
        keyframes.push_back(frame);
    }
    return all;
}

mw::solver::FaceModelInfo MienForgeImpl::createModelInfo(std::vector<int> const& keyframes) const
{
    // Shape rigidity always applies. Blinking, neck movement and expression rigidity, and the
    // per-keyframe expression arguments, apply only when emotions are on.
    mw::solver::RigidityConfig rigidity(m_shapeRigidity, std::nullopt, std::nullopt, std::nullopt);
    std::vector<mw::model::FaceModelArgs> keyFrameArgs;
    if (m_useEmotions) {
        rigidity.blinkingRigidity = m_blinkingRigidity;
        rigidity.neckMovementRigidity = m_neckMovementRigidity;
        rigidity.expressionsRigidity = m_expressionsRigidity;
        for (int frame : keyframes) {
            keyFrameArgs.push_back(m_localArgs.modelArgsAt(frame));
        }
    }
    return mw::solver::FaceModelInfo(
        m_faceModel.faceMods().model, rigidity, m_blinkingLocked, m_neckMovementLocked, m_globalArgs.modelArgs(),
        m_faceModel.faceMods().options, m_usePatches ? &m_faceModel.identityPatchModel() : nullptr,
        m_useEmotions ? &m_faceModel.emotionsMods().model : nullptr, std::move(keyFrameArgs),
        m_useEmotions ? &m_faceModel.emotionsMods().options : nullptr);
}

void MienForgeImpl::faceSolveForMatchings(std::vector<int> const& keyframes,
                                          std::vector<mw::solver::KeyFrameMatchings> const& matchings,
                                          std::size_t current)
{
    mw::solver::Solver solver(createModelInfo(keyframes), m_faceModel.mesh().geo, {}, {}, {});
    const std::int32_t mode = m_focalLengthData.m_mode;
    const bool anyFree = std::any_of(matchings.begin(), matchings.end(),
                                     [](mw::solver::KeyFrameMatchings const& k) { return !k.focalLengthFixed; });
    // Estimation needs a mode other than none, enough pins on the current keyframe and at least
    // one keyframe whose focal length is free.
    const bool estimate = mode != MienForge::NO_FOCAL_LENGTH_ESTIMATION && !matchings.empty() &&
        matchings[current].matchings.size() >= MIN_PINS_FOR_FOCAL_LENGTH && anyFree;
    mw::solver::SolverResult result;
    if (estimate && mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
        const mw::solver::SolverResultWithStaticFl withFl = solver.solveWithStaticFocalLength(matchings, m_fixedDoF);
        // The static result is scaled by the first keyframe's coefficient: a solver value of 1.2
        // with coefficient 1000 stores 1200.
        m_focalLengthData.setStaticFocalLength(withFl.focalLength * matchings.front().focalLengthNormCoef);
        result = withFl;
    } else if (estimate) {
        const mw::solver::SolverResultWithVaryingFl withFl =
            solver.solveWithVaryingFocalLength(matchings, current, m_fixedDoF);
        for (std::size_t k = 0; k < matchings.size(); ++k) {
            // Keyframes with a fixed focal length keep their stored value.
            if (!matchings[k].focalLengthFixed) {
                setFocalLengthAt(keyframes[k], withFl.focalLengths[k] * matchings[k].focalLengthNormCoef);
            }
        }
        result = withFl;
    } else {
        result = solver.solve(matchings, m_fixedDoF);
    }

    m_globalArgs.setModelArgs(mw::model::FaceModelArgs(result.modelArgs, m_faceModel.identityPatchModel().argsCount()));
    if (m_useEmotions) {
        // Result entries follow the matchings' order, so keyframes[k] is the frame of result entry
        // k; the same holds for the poses below.
        for (std::size_t k = 0; k < result.keyFrameArgs.size(); ++k) {
            m_localArgs.setModelArgsAt(
                keyframes[k],
                mw::model::FaceModelArgs(result.keyFrameArgs[k], m_faceModel.expressionPatchModel().argsCount()));
        }
    }
    for (std::size_t k = 0; k < result.poses.size(); ++k) {
        m_modelMats[keyframes[k]] = poseToModelMat(result.poses[k].first, result.poses[k].second);
    }
}

// Takes its inputs by value. An empty keyframes list means the matchings are loaded afresh, which
// is what solveAndRefine asks for.
void MienForgeImpl::refineIdentityUsingPatches(std::vector<int> keyframes,
                                               std::vector<mw::solver::KeyFrameMatchings> matchings)
{
    if (keyframes.empty()) {
        matchings = loadMatchings(keyframes);
    }
    const mw::model::PatchArgs patchArgs = mw::solver::solveIdentityPatchModel(
        createModelInfo(keyframes), m_faceModel.geo(), matchings, m_patchModelSolverParameters);
    mw::model::FaceModelArgs args = m_globalArgs.modelArgs();
    if (patchArgs.size() != args.patchArgsCount()) {
        return; // no patch model, or identity arguments of another patch layout: nothing to refine
    }
    // Only the patch part of the identity arguments is replaced; the global part from the solve
    // stays.
    std::copy(patchArgs.begin(), patchArgs.end(), args.patch().begin());
    m_globalArgs.setModelArgs(args);
}

void MienForgeImpl::resetToNeutralEmotions(int frame)
{
    require(isKeyAt(frame), RESET_TO_NEUTRAL_EMOTIONS);
    // With emotions off, the call only checks the keyframe and stores nothing.
    if (m_useEmotions) {
        m_localArgs.setModelArgsAt(frame,
                                   mw::model::FaceModelArgs::zero(m_faceModel.emotionsMods().model.argsCount(),
                                                                  m_faceModel.expressionPatchModel().argsCount()));
    }
}

void MienForgeImpl::setShapeRigidity(float rigidity)
{
    // face_ranges::RIGIDITY is the range that RIGIDITY_RANGE's text names. A failing value leaves
    // the rigidity and the patch parameters unchanged.
    require(face_ranges::RIGIDITY.holds(rigidity), SET_SHAPE_RIGIDITY);
    m_shapeRigidity = rigidity;
    m_patchModelSolverParameters.regularization = face_ranges::patchRegularizationFor(rigidity);
    m_patchModelSolverParameters.overlapWeight = face_ranges::patchOverlapWeightFor(rigidity);
}

void MienForgeImpl::setExpressionsRigidity(float rigidity)
{
    require(face_ranges::RIGIDITY.holds(rigidity), SET_EXPRESSIONS_RIGIDITY);
    // Read only when emotions are on, through createModelInfo.
    m_expressionsRigidity = rigidity;
}

} // namespace wn::detail
