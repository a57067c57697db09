// The rigid tracker: construction, moves, keyframes and poses, the camera and the geometry.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "wn/detail/CacheDefaults.h"
#include "wn/detail/MagicKeyProvider.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/TrackRemoval.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/Projection.h"

#include <glm/matrix.hpp>

namespace wn::detail {

namespace {
std::shared_ptr<SolidWatchResultsStorageI> useStorageOrDefault(std::shared_ptr<SolidWatchResultsStorageI> const& store)
{
    if (store) {
        return store;
    }
    return std::make_shared<SolidWatchDefaultStorage>();
}
} // namespace

SolidWatchImpl::SolidWatchImpl(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput,
                               ImageInputI const& imageInput, Mask2DInputI const& mask2DInput,
                               std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage,
                               std::shared_ptr<CacheI<ByteVector>> const& detectionCache,
                               std::shared_ptr<CacheI<ByteVector>> const& edgeAdjustingCache)
    : geoProcessor_(geoInput), cameraInput_(&cameraInput), mask2DInput_(&mask2DInput),
      resultsStorage_(useStorageOrDefault(resultsStorage)), imageInput_(&imageInput),
      detectionCache_(useCacheOrDefault(detectionCache, DETECTION_CACHE_CAPACITY)),
      edgeAdjustingCache_(useCacheOrDefault(edgeAdjustingCache, EDJUSTING_CACHE_CAPACITY)),
      magicKey_(std::make_shared<MagicKeyProvider>(*this), *detectionCache_, *edgeAdjustingCache_)
{}

SolidWatchImpl::~SolidWatchImpl() = default;

SolidWatchImpl& SolidWatchImpl::operator=(SolidWatchImpl&& other)
{
    if (this == &other) {
        return *this;
    }
    geoProcessor_ = other.geoProcessor_;
    cameraInput_ = other.cameraInput_;
    mask2DInput_ = other.mask2DInput_;
    warnings_ = std::move(other.warnings_);
    keyframes_ = std::move(other.keyframes_);
    pins_ = std::move(other.pins_);
    resultsStorage_ = std::move(other.resultsStorage_);
    imageInput_ = other.imageInput_;
    detectionCache_ = std::move(other.detectionCache_);
    edgeAdjustingCache_ = std::move(other.edgeAdjustingCache_);
    magicKey_ = std::move(other.magicKey_);
    trackFocalLength_ = other.trackFocalLength_;
    backFaceCulling_ = other.backFaceCulling_;
    smoothing_ = other.smoothing_;
    fixedDofs_ = std::move(other.fixedDofs_);
    ignoredFaces_ = std::move(other.ignoredFaces_);
    ignoreSurfaceMask_ = other.ignoreSurfaceMask_;
    automaticFarAndNear_ = other.automaticFarAndNear_;
    rebuildMagicKey();
    return *this;
}

void SolidWatchImpl::rebuildMagicKey()
{
    magicKey_ = MagicKey(std::make_shared<MagicKeyProvider>(*this), *detectionCache_, *edgeAdjustingCache_);
}

void SolidWatchImpl::resetToNew()
{
    SolidWatchImpl fresh(geoProcessor_.input(), *cameraInput_, *imageInput_, *mask2DInput_, resultsStorage_,
                         detectionCache_, edgeAdjustingCache_);
    *this = std::move(fresh);
}

void SolidWatchImpl::setKeyframe(int frame, glm::mat4 const& model)
{
    checks::require(!isKeyAt(frame), checks::SET_KEYFRAME);
    keyframes_.insert(frame);
    resultsStorage_->setModelMatAt(frame, model);
}

void SolidWatchImpl::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    checks::require(!isKeyAt(frame), checks::SET_KEYFRAME_WITH_FOCAL_LENGTH);
    checks::requireContract(focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checks::SET_KEYFRAME_WITH_FOCAL_LENGTH_MODE);
    keyframes_.insert(frame);
    resultsStorage_->setModelMatAt(frame, model);
    const float width = static_cast<float>(cameraInput_->imageSize().first);
    resultsStorage_->setZoomFocalLengthAt(frame, math::fromEquivalentFocalLength(focalLength, width));
}

void SolidWatchImpl::updateModelMat(int keyframe, glm::mat4 const& model)
{
    checks::require(isKeyAt(keyframe), checks::UPDATE_MODEL_MAT);
    resultsStorage_->setModelMatAt(keyframe, model);
}

void SolidWatchImpl::updateModelMatUnchecked(int frame, glm::mat4 const& model)
{
    resultsStorage_->setModelMatAt(frame, model);
}

glm::mat4 SolidWatchImpl::modelMat(int frame) const
{
    return resultsStorage_->modelMatAt(frame);
}

void SolidWatchImpl::setDefaultModelMat(glm::mat4 const& model)
{
    resultsStorage_->setDefaultModelMat(model);
}

void SolidWatchImpl::removeKeyframe(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::REMOVE_KEYFRAME);
    keyframes_.erase(keyframe);
    pins_.removePinsKeys(keyframe);
    resultsStorage_->removeTrackData(keyframe);
}

void SolidWatchImpl::removeTrackBetweenKeyframes(int frame)
{
    detail::removeTrackBetweenKeyframes(keyframes_, *resultsStorage_, frame,
                                        [this](int keyframe) { removeKeyframe(keyframe); });
}

void SolidWatchImpl::removeTrackInDirection(int frame, bool forward)
{
    detail::removeTrackInDirection(keyframes_, *resultsStorage_, frame, forward,
                                   [this](int keyframe) { removeKeyframe(keyframe); });
}

void SolidWatchImpl::removeAllTrackDataAndKeyframes()
{
    for (int keyframe : keyframes_) {
        pins_.removePinsKeys(keyframe);
    }
    keyframes_.clear();
    resultsStorage_->removeAllTrackData();
}

std::vector<int> SolidWatchImpl::trackframes() const
{
    return resultsStorage_->trackframes();
}

bool SolidWatchImpl::hasTrackframes() const
{
    return resultsStorage_->hasTrackframes();
}

std::pair<int, int> SolidWatchImpl::trackframesRange() const
{
    return resultsStorage_->trackframesRange();
}

glm::mat4 SolidWatchImpl::viewMat(int frame) const
{
    return cameraInput_->view(frame);
}

glm::mat4 SolidWatchImpl::projectionMat(int frame) const
{
    const glm::mat4 projection = projectionWithModeFocalLength(*resultsStorage_, *cameraInput_, frame);
    if (!automaticFarAndNear_) {
        return projection;
    }
    return setBBoxBasedNearAndFar(projection, boundingBox(), viewMat(frame) * modelMat(frame));
}

cn::scene::Mvp SolidWatchImpl::mvpAt(int frame) const
{
    const glm::mat4 view = viewMat(frame);
    return {modelMat(frame), view, glm::inverse(view), projectionMat(frame)};
}

std::vector<glm::vec3> SolidWatchImpl::geoVertices() const
{
    return geo().geoVertices();
}

void SolidWatchImpl::centerGeo(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::CENTER_GEO);
    updateModelMat(keyframe, centerModelMat(geo(), projectionMat(keyframe), viewMat(keyframe)));
}

} // namespace wn::detail
