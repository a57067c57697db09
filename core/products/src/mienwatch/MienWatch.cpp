// The public face tracker: forwards every operation to its implementation.
#include "wn/MienWatch.h"

#include "wn/detail/MienWatchImpl.h"

#include <utility>

namespace wn {

// Gives the face tracker its public interface over one MienWatchImpl, which the constructor builds
// from the geometry, camera, image and 2D-mask inputs, the data base path and the optional results
// storage. Every member passes its arguments unchanged to that object and returns what it returns.
// All state, call order and preconditions therefore belong to the implementation and its check
// table. The three rigidity limits are static and ask the implementation class directly, with no
// instance needed.
MienWatch::MienWatch(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
                     Mask2DInputI const& mask2DInput, boost::filesystem::path const& dataBasePath,
                     std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage)
    : impl(std::make_unique<detail::MienWatchImpl>(geoInput, cameraInput, imageInput, mask2DInput, dataBasePath,
                                                   resultsStorage))
{}

// Defaulted here, where MienWatchImpl is a complete type, because destroying the unique_ptr needs
// its full definition.
MienWatch::~MienWatch() = default;

std::string MienWatch::serialize() const
{
    return impl->serialize();
}
// Returns the implementation's answer unchanged, and any exception it throws reaches the caller.
bool MienWatch::deserialize(std::string const& text)
{
    return impl->deserialize(text);
}
void MienWatch::unmorph()
{
    impl->unmorph();
}
// The implementation requires keyframe to be a keyframe and clears that frame's argument key in
// the geometry processor.
void MienWatch::unmorphAt(int keyframe)
{
    impl->unmorphAt(keyframe);
}
std::size_t MienWatch::pinsCount() const
{
    return impl->pinsCount();
}
std::optional<Pin> MienWatch::pin(int frame, std::size_t index) const
{
    return impl->pin(frame, index);
}
std::optional<Pin> MienWatch::addPin(int frame, glm::vec2 const& position)
{
    return impl->addPin(frame, position);
}
// The check table gives movePin two preconditions: keyframe must be a keyframe, and index must be
// below pinsCount().
void MienWatch::movePin(int keyframe, std::size_t index, glm::vec2 const& position)
{
    impl->movePin(keyframe, index, position);
}
void MienWatch::pinEnable(int keyframe, std::size_t index, bool enabled)
{
    impl->pinEnable(keyframe, index, enabled);
}
void MienWatch::togglePins(int keyframe)
{
    impl->togglePins(keyframe);
}
// The indices are 64-bit, unlike the std::size_t index of the single-pin calls. The table requires
// a keyframe, and every index must be below pinsCount().
void MienWatch::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    impl->togglePins(keyframe, indices);
}
// Takes no frame; the table requires only that index is below pinsCount().
void MienWatch::removePin(std::size_t index)
{
    impl->removePin(index);
}
void MienWatch::removePins()
{
    impl->removePins();
}
void MienWatch::fixatePins(int keyframe)
{
    impl->fixatePins(keyframe);
}
std::optional<geo::SurfacePoint> MienWatch::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    return impl->getSurfacePoint(frame, position);
}
std::optional<glm::vec3> MienWatch::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getPointFromSurface(frame, sp);
}
std::optional<glm::mat4> MienWatch::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getModelOrientedPointFromSurface(frame, sp);
}
std::optional<glm::mat4> MienWatch::getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getNormalBaseOrientedPointFromSurface(frame, sp);
}
std::vector<int> MienWatch::keyframes() const
{
    return impl->keyframes();
}
std::size_t MienWatch::keyframesCount() const
{
    return impl->keyframesCount();
}
std::vector<int> MienWatch::trackframes() const
{
    return impl->trackframes();
}
void MienWatch::removeKeyframe(int keyframe)
{
    impl->removeKeyframe(keyframe);
}
void MienWatch::removeTrackBetweenKeyframes(int frame)
{
    impl->removeTrackBetweenKeyframes(frame);
}
void MienWatch::removeTrackInDirection(int frame, bool forward)
{
    impl->removeTrackInDirection(frame, forward);
}
void MienWatch::removeAllTrackDataAndKeyframes()
{
    impl->removeAllTrackDataAndKeyframes();
}
bool MienWatch::isKeyAt(int frame) const
{
    return impl->isKeyAt(frame);
}
void MienWatch::setKeyframe(int frame, glm::mat4 const& model)
{
    impl->setKeyframe(frame, model);
}
// The table requires that frame is not yet a keyframe and that the mode is ZOOM_FOCAL_LENGTH; the
// two-argument overload keeps only the first rule.
void MienWatch::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    impl->setKeyframe(frame, model, focalLength);
}
// Refused for a frame that is already a keyframe, and the centred pose it computes must be finite.
void MienWatch::setCenteredGeoKeyframe(int frame)
{
    impl->setCenteredGeoKeyframe(frame);
}
void MienWatch::centerGeo(int keyframe)
{
    impl->centerGeo(keyframe);
}
void MienWatch::springPinsBack(int keyframe)
{
    impl->springPinsBack(keyframe);
}
std::vector<ProjectedPin> MienWatch::projectedPins(int frame) const
{
    return impl->projectedPins(frame);
}
float MienWatch::getScale() const
{
    return impl->getScale();
}
// The table requires a non-zero, finite scale at which the scaled face, with its arguments at
// their limits, stays within 1.15e9 in every coordinate. setScaleWithReposition keeps the same
// three rules.
void MienWatch::setScale(float scale)
{
    impl->setScale(scale);
}
void MienWatch::setScaleWithReposition(float scale)
{
    impl->setScaleWithReposition(scale);
}
geo::Geo const& MienWatch::appliedArgsModelGeoAt(int frame) const
{
    return impl->appliedArgsModelGeoAt(frame);
}
std::vector<glm::vec3> MienWatch::appliedArgsModelVerticesAt(int frame) const
{
    return impl->appliedArgsModelVerticesAt(frame);
}
geo::Geo const& MienWatch::scaledInputGeo() const
{
    return impl->scaledInputGeo();
}
bool MienWatch::blinkingLocked() const
{
    return impl->blinkingLocked();
}
void MienWatch::setBlinkingLocked(bool on)
{
    impl->setBlinkingLocked(on);
}
bool MienWatch::neckMovementLocked() const
{
    return impl->neckMovementLocked();
}
void MienWatch::setNeckMovementLocked(bool on)
{
    impl->setNeckMovementLocked(on);
}
float MienWatch::rigidity() const
{
    return impl->rigidity();
}
// Refused outside minRigidity() to maxRigidity(); the blinking and neck-movement setters use the
// same range.
void MienWatch::setRigidity(float rigidity)
{
    impl->setRigidity(rigidity);
}
float MienWatch::blinkingRigidity() const
{
    return impl->blinkingRigidity();
}
void MienWatch::setBlinkingRigidity(float rigidity)
{
    impl->setBlinkingRigidity(rigidity);
}
float MienWatch::neckMovementRigidity() const
{
    return impl->neckMovementRigidity();
}
void MienWatch::setNeckMovementRigidity(float rigidity)
{
    impl->setNeckMovementRigidity(rigidity);
}
FocalLengthMode MienWatch::focalLengthMode() const
{
    return impl->focalLengthMode();
}
void MienWatch::setFocalLengthMode(FocalLengthMode mode)
{
    impl->setFocalLengthMode(mode);
}
// Allowed only in STATIC_FOCAL_LENGTH mode; the two zoom setters below need ZOOM_FOCAL_LENGTH mode
// instead.
void MienWatch::setStaticFocalLength(float focalLength)
{
    impl->setStaticFocalLength(focalLength);
}
void MienWatch::setDefaultZoomFocalLength(float focalLength)
{
    impl->setDefaultZoomFocalLength(focalLength);
}
// Also requires keyframe to be a keyframe.
void MienWatch::setZoomFocalLength(int keyframe, float focalLength)
{
    impl->setZoomFocalLength(keyframe, focalLength);
}
float MienWatch::getFocalLength(int frame) const
{
    return impl->getFocalLength(frame);
}
// Refused unless the mode is zoom focal length.
void MienWatch::setTrackFocalLength(bool on)
{
    impl->setTrackFocalLength(on);
}
bool MienWatch::trackFocalLength() const
{
    return impl->trackFocalLength();
}
void MienWatch::setAutomaticFarAndNear(bool on)
{
    impl->setAutomaticFarAndNear(on);
}
bool MienWatch::getAutomaticFarAndNear() const
{
    return impl->getAutomaticFarAndNear();
}
glm::mat4 MienWatch::modelMat(int frame) const
{
    return impl->modelMat(frame);
}
void MienWatch::setDefaultModelMat(glm::mat4 const& model)
{
    impl->setDefaultModelMat(model);
}
void MienWatch::updateModelMat(int keyframe, glm::mat4 const& model)
{
    impl->updateModelMat(keyframe, model);
}
// Allowed only in STATIC_FOCAL_LENGTH mode. The implementation re-poses using the pins, topped up
// to 50 anchors with points sampled from frame's face.
void MienWatch::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                  int frame)
{
    impl->recalculateModelForNewFocalLength(oldFocalLength, newFocalLength, includeFrame, frame);
}
glm::mat4 MienWatch::projectionMat(int frame) const
{
    return impl->projectionMat(frame);
}
// The table requires keyframe to be a keyframe, and refuses focal-length estimation in
// CAMERA_FOCAL_LENGTH mode.
void MienWatch::solveForCurrentPins(int keyframe, bool estimateFocalLength)
{
    impl->solveForCurrentPins(keyframe, estimateFocalLength);
}
bool MienWatch::trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->trackFrame(frame, forward, analysisFile);
}
// The asynchronous calls return shared computation handles; analysisFile is passed on as given,
// whether empty or not.
std::shared_ptr<TrackerComputation> MienWatch::trackAsync(int frame, bool forward,
                                                          std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->trackAsync(frame, forward, analysisFile);
}
std::shared_ptr<RefineComputation> MienWatch::refineAsync(int frame,
                                                          std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->refineAsync(frame, analysisFile);
}
std::shared_ptr<RefineComputation> MienWatch::refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->refineAllAsync(analysisFile);
}
geo::FaceIdSet const& MienWatch::ignoredFaces() const
{
    return impl->ignoredFaces();
}
std::size_t MienWatch::ignoredFacesCount() const
{
    return impl->ignoredFacesCount();
}
bool MienWatch::ignoreSurfaceMask() const
{
    return impl->ignoreSurfaceMask();
}
void MienWatch::setIgnoreSurfaceMask(bool on)
{
    impl->setIgnoreSurfaceMask(on);
}
// Takes the set by value and moves it on, so a caller passing an rvalue avoids one copy.
void MienWatch::setIgnoredFaces(geo::FaceIdSet faces)
{
    impl->setIgnoredFaces(std::move(faces));
}
void MienWatch::addIgnoredFaces(geo::FaceIdSet const& faces)
{
    impl->addIgnoredFaces(std::move(faces));
}
void MienWatch::removeFacesFromIgnored(geo::FaceIdSet const& faces)
{
    impl->removeFacesFromIgnored(std::move(faces));
}
void MienWatch::clearSurfaceMask()
{
    impl->clearSurfaceMask();
}
void MienWatch::setSmoothingDepthCoeff(float value)
{
    impl->setSmoothingDepthCoeff(value);
}
float MienWatch::getSmoothingDepthCoeff() const
{
    return impl->getSmoothingDepthCoeff();
}
void MienWatch::setSmoothingXYTranslationsCoeff(float value)
{
    impl->setSmoothingXYTranslationsCoeff(value);
}
float MienWatch::getSmoothingXYTranslationsCoeff() const
{
    return impl->getSmoothingXYTranslationsCoeff();
}
void MienWatch::setSmoothingRotationsCoeff(float value)
{
    impl->setSmoothingRotationsCoeff(value);
}
float MienWatch::getSmoothingRotationsCoeff() const
{
    return impl->getSmoothingRotationsCoeff();
}
// Any finite value is accepted, as for the other four smoothing coefficients.
void MienWatch::setSmoothingFaceArgsCoeff(float value)
{
    impl->setSmoothingFaceArgsCoeff(value);
}
float MienWatch::getSmoothingFaceArgsCoeff() const
{
    return impl->getSmoothingFaceArgsCoeff();
}
void MienWatch::setSmoothingFocalLengthCoeff(float value)
{
    impl->setSmoothingFocalLengthCoeff(value);
}
float MienWatch::getSmoothingFocalLengthCoeff() const
{
    return impl->getSmoothingFocalLengthCoeff();
}
// Static because the limits are the same for every tracker.
float MienWatch::minRigidity()
{
    return detail::MienWatchImpl::minRigidity();
}
float MienWatch::maxRigidity()
{
    return detail::MienWatchImpl::maxRigidity();
}
float MienWatch::defaultRigidity()
{
    return detail::MienWatchImpl::defaultRigidity();
}

} // namespace wn
