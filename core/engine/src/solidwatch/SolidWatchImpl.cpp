// The rigid tracker: construction, moves, poses and focal lengths written unchecked, the camera and
// the geometry.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "wn/detail/CacheDefaults.h"
#include "wn/detail/MagicKeyProvider.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/TrackerCamera.h"

#include <glm/matrix.hpp>

#include <cmath>

namespace wn::detail {

namespace {
// A null store gets a fresh default storage. A given store is shared, so the caller sees every
// result the tracker writes.
std::shared_ptr<SolidWatchResultsStorageI> useStorageOrDefault(std::shared_ptr<SolidWatchResultsStorageI> const& store)
{
    if (store) {
        return store;
    }
    return std::make_shared<SolidWatchDefaultStorage>();
}
} // namespace

// The inputs are kept by address and must outlive the tracker. magicKey_ dereferences both caches
// in its initializer, so those members must be declared before it. Its provider is built over this
// object.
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

// The caches and storage move over, while the input addresses and flags are copied. The moved
// MagicKey's provider still refers to other, so it is rebuilt over this object last, once the
// caches it reads are in place.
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

TrackerCheckTable const& SolidWatchImpl::checkTable() const
{
    return checks::SOLIDWATCH_CHECKS;
}

// This is needed whenever the object or its caches change, because a MagicKey built with another
// object's provider answers for that object.
void SolidWatchImpl::rebuildMagicKey()
{
    magicKey_ = MagicKey(std::make_shared<MagicKeyProvider>(*this), *detectionCache_, *edgeAdjustingCache_);
}

// A fresh tracker is built from the same inputs, storage and caches, then moved in. Keyframes,
// pins and settings return to their defaults, but the storage keeps its contents, which is why
// deserialize resets it separately on failure.
void SolidWatchImpl::resetToNew()
{
    SolidWatchImpl fresh(geoProcessor_.input(), *cameraInput_, *imageInput_, *mask2DInput_, resultsStorage_,
                         detectionCache_, edgeAdjustingCache_);
    *this = std::move(fresh);
}

// There is no keyframe check, so any frame's pose can be written. The provider's setTransforms
// writes through here during tracking.
void SolidWatchImpl::updateModelMatUnchecked(int frame, glm::mat4 const& model)
{
    resultsStorage_->setModelMatAt(frame, model);
}

void SolidWatchImpl::setZoomFocalLengthUnchecked(int frame, float focalLength)
{
    resultsStorage_->setZoomFocalLengthAt(frame, focalLength);
}

// A stored matrix that isFinite rejects fails MODEL_MAT instead of being returned.
glm::mat4 SolidWatchImpl::modelMat(int frame) const
{
    const glm::mat4 model = resultsStorage_->modelMatAt(frame);
    checks::require(isFinite(model), checks::MODEL_MAT);
    return model;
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

// Views are read from the camera input on each call, not from the results storage.
glm::mat4 SolidWatchImpl::viewMat(int frame) const
{
    return cameraInput_->view(frame);
}

std::vector<glm::vec3> SolidWatchImpl::geoVertices() const
{
    return geo().geoVertices();
}

void SolidWatchImpl::setSmoothingDepthCoeff(float value)
{
    // Only finiteness is checked, so zero and negative coefficients are kept.
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_DEPTH);
    smoothing_.depth = value;
}

void SolidWatchImpl::setSmoothingXYTranslationsCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_XY_TRANSLATIONS);
    smoothing_.xyTranslations = value;
}

void SolidWatchImpl::setSmoothingRotationsCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_ROTATIONS);
    smoothing_.rotations = value;
}

void SolidWatchImpl::setSmoothingFocalLengthCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_FOCAL_LENGTH);
    smoothing_.focalLength = value;
}

} // namespace wn::detail
