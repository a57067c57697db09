// The public rigid tracker: one tracker object, every operation forwarded.
#include "wn/SolidWatch.h"

#include "wn/detail/SolidWatchImpl.h"

namespace wn {

// The impl keeps the addresses of the camera, image and 2D mask inputs, so each must outlive this
// tracker. A null results storage is replaced by a fresh default storage. Both caches pass through
// useCacheOrDefault with their capacities before the impl builds its MagicKey over them.
SolidWatch::SolidWatch(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
                       Mask2DInputI const& mask2DInput,
                       std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage,
                       std::shared_ptr<CacheI<ByteVector>> const& detectionCache,
                       std::shared_ptr<CacheI<ByteVector>> const& edgeAdjustingCache)
    : impl(std::make_unique<detail::SolidWatchImpl>(geoInput, cameraInput, imageInput, mask2DInput, resultsStorage,
                                                    detectionCache, edgeAdjustingCache))
{}

// The destructor is defaulted here, not in the header, so SolidWatchImpl is a complete type where
// the unique_ptr deletes it.
SolidWatch::~SolidWatch() = default;

// The text is what serializeSolidWatchState writes from the fields StateFields exposes, stamped
// with SOLIDWATCH_STATE_VERSION.
std::string SolidWatch::serialize()
{
    return impl->serialize();
}

// The current state is discarded before the text is read, even when the text then loads. If the
// text fails, this returns false with the tracker rebuilt from its inputs and the results storage
// reset, so no half-read state remains.
bool SolidWatch::deserialize(std::string const& text)
{
    return impl->deserialize(text);
}

std::vector<int> SolidWatch::keyframes() const
{
    return impl->keyframes();
}

std::size_t SolidWatch::keyframesCount() const
{
    return impl->keyframesCount();
}

bool SolidWatch::isKeyAt(int frame) const
{
    return impl->isKeyAt(frame);
}

// The check table gives this call the condition !isKeyAt(frame), so a frame that is already a
// keyframe is refused.
void SolidWatch::setKeyframe(int frame, glm::mat4 const& model)
{
    impl->setKeyframe(frame, model);
}

// Besides !isKeyAt(frame), the check table makes this overload a contract of ZOOM_FOCAL_LENGTH
// mode.
void SolidWatch::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    impl->setKeyframe(frame, model, focalLength);
}

void SolidWatch::removeKeyframe(int keyframe)
{
    impl->removeKeyframe(keyframe);
}

void SolidWatch::removeTrackBetweenKeyframes(int frame)
{
    impl->removeTrackBetweenKeyframes(frame);
}

void SolidWatch::removeTrackInDirection(int frame, bool forward)
{
    impl->removeTrackInDirection(frame, forward);
}

void SolidWatch::removeAllTrackDataAndKeyframes()
{
    impl->removeAllTrackDataAndKeyframes();
}

std::vector<int> SolidWatch::trackframes() const
{
    return impl->trackframes();
}

bool SolidWatch::hasTrackframes() const
{
    return impl->hasTrackframes();
}

std::pair<int, int> SolidWatch::trackframesRange() const
{
    return impl->trackframesRange();
}

// The pose is read from the results storage. A stored matrix that isFinite rejects fails the
// MODEL_MAT check rather than reaching the caller's math.
glm::mat4 SolidWatch::modelMat(int frame) const
{
    return impl->modelMat(frame);
}

void SolidWatch::setDefaultModelMat(glm::mat4 const& model)
{
    impl->setDefaultModelMat(model);
}

// This is the checked path, and per UPDATE_MODEL_MAT it takes only keyframes. Tracking writes
// poses of any frame through the unchecked path instead.
void SolidWatch::updateModelMat(int keyframe, glm::mat4 const& model)
{
    impl->updateModelMat(keyframe, model);
}

glm::mat4 SolidWatch::projectionMat(int frame) const
{
    return impl->projectionMat(frame);
}

void SolidWatch::setAutomaticFarAndNear(bool on)
{
    impl->setAutomaticFarAndNear(on);
}

bool SolidWatch::getAutomaticFarAndNear() const
{
    return impl->getAutomaticFarAndNear();
}

void SolidWatch::centerGeo(int keyframe)
{
    impl->centerGeo(keyframe);
}

geo::Geo const& SolidWatch::geo() const
{
    return impl->geo();
}

std::vector<glm::vec3> SolidWatch::geoVertices() const
{
    return impl->geoVertices();
}

// Each smoothing coefficient only has to be finite. NaN and infinity fail, while zero or negative
// values such as -1.0f are stored as given.
void SolidWatch::setSmoothingDepthCoeff(float value)
{
    impl->setSmoothingDepthCoeff(value);
}

float SolidWatch::getSmoothingDepthCoeff() const
{
    return impl->getSmoothingDepthCoeff();
}

void SolidWatch::setSmoothingXYTranslationsCoeff(float value)
{
    impl->setSmoothingXYTranslationsCoeff(value);
}

float SolidWatch::getSmoothingXYTranslationsCoeff() const
{
    return impl->getSmoothingXYTranslationsCoeff();
}

void SolidWatch::setSmoothingRotationsCoeff(float value)
{
    impl->setSmoothingRotationsCoeff(value);
}

float SolidWatch::getSmoothingRotationsCoeff() const
{
    return impl->getSmoothingRotationsCoeff();
}

void SolidWatch::setSmoothingFocalLengthCoeff(float value)
{
    impl->setSmoothingFocalLengthCoeff(value);
}

float SolidWatch::getSmoothingFocalLengthCoeff() const
{
    return impl->getSmoothingFocalLengthCoeff();
}

geo::FaceIdSet const& SolidWatch::ignoredFaces() const
{
    return impl->ignoredFaces();
}

std::size_t SolidWatch::ignoredFacesCount() const
{
    return impl->ignoredFacesCount();
}

// The set is taken by value and moved on, so passing an rvalue avoids a copy.
void SolidWatch::setIgnoredFaces(geo::FaceIdSet faces)
{
    impl->setIgnoredFaces(std::move(faces));
}

void SolidWatch::addIgnoredFaces(geo::FaceIdSet const& faces)
{
    impl->addIgnoredFaces(faces);
}

void SolidWatch::removeFacesFromIgnored(geo::FaceIdSet const& faces)
{
    impl->removeFacesFromIgnored(faces);
}

void SolidWatch::clearSurfaceMask()
{
    impl->clearSurfaceMask();
}

bool SolidWatch::ignoreSurfaceMask() const
{
    return impl->ignoreSurfaceMask();
}

void SolidWatch::setIgnoreSurfaceMask(bool on)
{
    impl->setIgnoreSurfaceMask(on);
}

std::size_t SolidWatch::pinsCount() const
{
    return impl->pinsCount();
}

std::optional<Pin> SolidWatch::pin(int frame, std::size_t i) const
{
    return impl->pin(frame, i);
}

std::optional<Pin> SolidWatch::addPin(int frame, glm::vec2 const& position)
{
    return impl->addPin(frame, position);
}

// Per the MOVE_PIN entries, the frame must be a keyframe and i must be below pinsCount().
void SolidWatch::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    impl->movePin(keyframe, i, position);
}

void SolidWatch::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    impl->pinEnable(keyframe, i, enabled);
}

void SolidWatch::togglePins(int keyframe)
{
    impl->togglePins(keyframe);
}

// Every listed index must be below pinsCount(), and the frame must be a keyframe.
void SolidWatch::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    impl->togglePins(keyframe, indices);
}

void SolidWatch::removePin(std::size_t i)
{
    impl->removePin(i);
}

void SolidWatch::removePins()
{
    impl->removePins();
}

void SolidWatch::fixatePins(int keyframe)
{
    impl->fixatePins(keyframe);
}

void SolidWatch::springPinsBack(int keyframe)
{
    impl->springPinsBack(keyframe);
}

std::vector<ProjectedPin> SolidWatch::projectedPins(int frame) const
{
    return impl->projectedPins(frame);
}

std::optional<geo::SurfacePoint> SolidWatch::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    return impl->getSurfacePoint(frame, position);
}

std::optional<glm::vec3> SolidWatch::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getPointFromSurface(frame, sp);
}

std::optional<glm::mat4> SolidWatch::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getModelOrientedPointFromSurface(frame, sp);
}

std::optional<glm::mat4> SolidWatch::getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return impl->getNormalBaseOrientedPointFromSurface(frame, sp);
}

// The frame must be a keyframe, and estimateFocalLength is refused in CAMERA_FOCAL_LENGTH mode.
// Only enabled pins that resolve on the keyframe feed the solve. The focal length is estimated
// only with at least four of them, so with three enabled pins only the pose changes. An estimate
// goes to the static value in STATIC_FOCAL_LENGTH mode and otherwise to the keyframe's zoom value.
// Nothing is written unless both the pose and the focal length pass their checks.
void SolidWatch::solveForCurrentPins(int keyframe, bool estimateFocalLength)
{
    impl->solveForCurrentPins(keyframe, estimateFocalLength);
}

// The track is re-posed by fitting the pins plus fifty random geometry points. The check table
// marks this call as a STATIC_FOCAL_LENGTH contract.
void SolidWatch::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                   int frame)
{
    impl->recalculateModelForNewFocalLength(oldFocalLength, newFocalLength, includeFrame, frame);
}

// This runs synchronously. It throws AbsentGeoException when the geometry has no points, before
// any tracking starts.
bool SolidWatch::trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->trackFrame(frame, forward, analysisFile);
}

// This returns at once. The job builds its driver and provider at its first resume, over the
// tracker as it is then, so settings changed before that resume take effect.
std::shared_ptr<TrackerComputation> SolidWatch::trackAsync(int frame, bool forward,
                                                           std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->trackAsync(frame, forward, analysisFile);
}

std::shared_ptr<RefineComputation> SolidWatch::refineAsync(int frame,
                                                           std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->refineAsync(frame, analysisFile);
}

std::shared_ptr<RefineComputation>
SolidWatch::refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile)
{
    return impl->refineAllAsync(analysisFile);
}

FocalLengthMode SolidWatch::focalLengthMode() const
{
    return impl->focalLengthMode();
}

void SolidWatch::setFocalLengthMode(FocalLengthMode mode)
{
    impl->setFocalLengthMode(mode);
}

void SolidWatch::setStaticFocalLength(float focalLength)
{
    impl->setStaticFocalLength(focalLength);
}

void SolidWatch::setDefaultZoomFocalLength(float focalLength)
{
    impl->setDefaultZoomFocalLength(focalLength);
}

void SolidWatch::setZoomFocalLength(int keyframe, float focalLength)
{
    impl->setZoomFocalLength(keyframe, focalLength);
}

float SolidWatch::getFocalLength(int frame) const
{
    return impl->getFocalLength(frame);
}

void SolidWatch::setTrackFocalLength(bool on)
{
    impl->setTrackFocalLength(on);
}

bool SolidWatch::trackFocalLength() const
{
    return impl->trackFocalLength();
}

float SolidWatch::getScale() const
{
    return impl->getScale();
}

// Per the check table the scale must be nonzero and finite, and the scaled geometry must stay
// within reach.
void SolidWatch::setScale(float scale)
{
    impl->setScale(scale);
}

void SolidWatch::setScaleWithReposition(float scale)
{
    impl->setScaleWithReposition(scale);
}

} // namespace wn
