// The face tracker's answers to the tracker engine, and its face-model snapshot.
#include "wn/detail/MienWatchProvider.h"

#include "tracking/Exceptions.h"
#include "wn/detail/ProviderInputs.h"
#include "wn/detail/MienWatchSolverModel.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace wn::detail {

namespace {

// std::max and std::min hand a NaN straight back when it is the first argument, so NaN needs this
// explicit test; without it a NaN rigidity would pass through unclamped.
float clampRigidity(float value)
{
    if (std::isnan(value)) {
        return MienWatchImpl::minRigidity();
    }
    // Anything outside the range snaps to the nearer end: a value above maxRigidity() becomes
    // maxRigidity(), one below minRigidity() becomes minRigidity().
    return std::min(std::max(value, MienWatchImpl::minRigidity()), MienWatchImpl::maxRigidity());
}

} // namespace

// The rigidities are kept exactly as given and are clamped only when read through the accessors
// below.
MienWatchSolverModel::MienWatchSolverModel(mw::FaceModel const& faceModel, geo::Geo face, bool blinkingLocked,
                                           bool neckMovementLocked, float rigidity, float blinkingRigidity,
                                           float neckMovementRigidity)
    : m_faceModel(faceModel), m_face(std::move(face)), m_blinkingLocked(blinkingLocked),
      m_neckMovementLocked(neckMovementLocked), m_rigidity(rigidity), m_blinkingRigidity(blinkingRigidity),
      m_neckMovementRigidity(neckMovementRigidity)
{}

// Each read clamps the raw value, so the solver only ever sees rigidities within the tracker's
// limits.
float MienWatchSolverModel::rigidity() const
{
    return clampRigidity(m_rigidity);
}

float MienWatchSolverModel::blinkingRigidity() const
{
    return clampRigidity(m_blinkingRigidity);
}

float MienWatchSolverModel::neckMovementRigidity() const
{
    return clampRigidity(m_neckMovementRigidity);
}

// The tracker is taken by reference. The analysis path and image provider are moved in.
MienWatchProvider::MienWatchProvider(MienWatchImpl& tracker, std::optional<boost::filesystem::path> analysisFilename,
                                     std::shared_ptr<::tracking::ImageProviderI> imageProvider)
    : m_tracker(tracker), m_analysisFilename(std::move(analysisFilename)), m_imageProvider(std::move(imageProvider))
{}

void MienWatchProvider::setFocalLength(int frame, float focalLength)
{
    // Passes straight to the tracker's unchecked setter; nothing about the frame is checked here.
    m_tracker.setZoomFocalLengthUnchecked(frame, focalLength);
}

void MienWatchProvider::setTransforms(int frame, std::vector<glm::mat4> const& transforms)
{
    // Only the first transform is used. .at(0) throws std::out_of_range when the vector is empty.
    m_tracker.updateModelMatUnchecked(frame, transforms.at(0));
}

void MienWatchProvider::setExpression(int frame, mw::model::FaceModelArgs const& args)
{
    m_tracker.setExpression(frame, args);
}

// Meant to be called before an expression is stored. It throws with the frame number when any
// argument is non-finite or outside the tracked limits.
void MienWatchProvider::requireStorableExpression(int frame, mw::model::FaceModelArgs const& args) const
{
    // A state text would not take it back, and the face it shapes would not stay finite.
    if (!mw::pt::withinLimits(args, face_ranges::TRACKED_ARGUMENTS)) {
        throw ::tracking::ExecutionException("The expression tracked at frame " + std::to_string(frame) +
                                             " is not finite or beyond its limit; the run stops before writing it.");
    }
}

std::vector<solvers::Helper> MienWatchProvider::loadHelpers(int, int) const
{
    // No helpers for any frame range; both parameters are ignored.
    return {};
}

bool MienWatchProvider::load2dMask(int frame, cv::Mat_<float>& mask, bool& inverted)
{
    // The result and both output parameters come from loadFloatMask2D over the tracker's 2D mask
    // input.
    return loadFloatMask2D(m_tracker.mask2DInput(), frame, mask, inverted);
}

std::shared_ptr<mw::solver::SolverFaceModelI> MienWatchProvider::faceModel() const
{
    // A new snapshot is built on each call. The flags and rigidities are passed by value, so later
    // changes on the tracker do not reach a snapshot already handed out.
    return std::make_shared<MienWatchSolverModel>(
        m_tracker.faceModel(), m_tracker.scaledInputGeo(), m_tracker.blinkingLocked(), m_tracker.neckMovementLocked(),
        m_tracker.rigidity(), m_tracker.blinkingRigidity(), m_tracker.neckMovementRigidity());
}

void MienWatchProvider::addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds,
                                   bool held)
{
    m_tracker.warningsManager().addWarning(key, text, timeoutSeconds, held);
}

math::AABBoxI MienWatchProvider::getImageFormat() const
{
    return imageFormatOf(m_tracker.cameraInput());
}

geo::FaceIdSet const& MienWatchProvider::ignorableFaces() const
{
    return ignorableFacesOf(m_tracker.ignoreSurfaceMask(), m_tracker.ignoredFaces());
}

} // namespace wn::detail
