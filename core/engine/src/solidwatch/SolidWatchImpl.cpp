// The rigid tracker: construction, moves, keyframes and poses, the camera and the geometry.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "wn/detail/CacheDefaults.h"
#include "wn/detail/MagicKeyProvider.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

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

TrackerCore SolidWatchImpl::core() const
{
    // The core writes through these members only from this tracker's own non-const operations.
    auto& self = const_cast<SolidWatchImpl&>(*this);
    return TrackerCore({checks::SOLIDWATCH_CHECKS, self, *cameraInput_, *resultsStorage_, self.keyframes_, self.pins_,
                        self.trackFocalLength_, backFaceCulling_, automaticFarAndNear_});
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
    core().setKeyframe(frame, model);
}

void SolidWatchImpl::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    core().setKeyframe(frame, model, focalLength);
}

void SolidWatchImpl::updateModelMat(int keyframe, glm::mat4 const& model)
{
    core().updateModelMat(keyframe, model);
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
    core().removeKeyframe(keyframe);
}

void SolidWatchImpl::removeTrackBetweenKeyframes(int frame)
{
    core().removeTrackBetweenKeyframes(frame);
}

void SolidWatchImpl::removeTrackInDirection(int frame, bool forward)
{
    core().removeTrackInDirection(frame, forward);
}

void SolidWatchImpl::removeAllTrackDataAndKeyframes()
{
    core().removeAllTrackDataAndKeyframes();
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
    return core().projectionMat(frame);
}

cn::scene::Mvp SolidWatchImpl::mvpAt(int frame) const
{
    return core().mvpAt(frame);
}

std::vector<glm::vec3> SolidWatchImpl::geoVertices() const
{
    return geo().geoVertices();
}

void SolidWatchImpl::centerGeo(int keyframe)
{
    core().centerGeo(keyframe);
}

} // namespace wn::detail
