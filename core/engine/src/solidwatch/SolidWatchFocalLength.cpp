// Focal-length modes and the geometry scale of the rigid tracker.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "wn/detail/TrackerCamera.h"

#include <cmath>

namespace wn::detail {

FocalLengthMode SolidWatchImpl::focalLengthMode() const
{
    return resultsStorage_->focalLengthMode();
}

void SolidWatchImpl::setFocalLengthMode(FocalLengthMode mode)
{
    if (switchFocalLengthMode(*resultsStorage_, *cameraInput_, mode) && mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        trackFocalLength_.reset();
    }
}

void SolidWatchImpl::setStaticFocalLength(float focalLength)
{
    checks::requireContract(focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH, checks::SET_STATIC_FOCAL_LENGTH);
    resultsStorage_->setStaticFocalLength(focalLength);
}

void SolidWatchImpl::setDefaultZoomFocalLength(float focalLength)
{
    checks::requireContract(focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checks::SET_DEFAULT_ZOOM_FOCAL_LENGTH);
    resultsStorage_->setDefaultZoomFocalLength(focalLength);
}

void SolidWatchImpl::setZoomFocalLength(int keyframe, float focalLength)
{
    checks::require(isKeyAt(keyframe), checks::SET_ZOOM_FOCAL_LENGTH_KEYFRAME);
    checks::requireContract(focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checks::SET_ZOOM_FOCAL_LENGTH_MODE);
    resultsStorage_->setZoomFocalLengthAt(keyframe, focalLength);
}

void SolidWatchImpl::setZoomFocalLengthUnchecked(int frame, float focalLength)
{
    resultsStorage_->setZoomFocalLengthAt(frame, focalLength);
}

float SolidWatchImpl::getFocalLength(int frame) const
{
    return focalLengthOfMode(*resultsStorage_, *cameraInput_, frame);
}

void SolidWatchImpl::setTrackFocalLength(bool on)
{
    checks::requireContract(focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH, checks::SET_TRACK_FOCAL_LENGTH);
    trackFocalLength_ = on;
}

bool SolidWatchImpl::trackFocalLength() const
{
    return focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH && trackFocalLength_.value_or(false);
}

void SolidWatchImpl::setScale(float scale)
{
    checks::require(scale != 0.0f, checks::SET_SCALE);
    // A scale that is not a number would turn the geometry, and every pose built on it, into NaN.
    checks::require(std::isfinite(scale), checks::SET_SCALE_FINITE);
    if (scale / getScale() == 1.0f) {
        return;
    }
    geoProcessor_.setScale(scale);
}

void SolidWatchImpl::setScaleWithReposition(float scale)
{
    checks::require(scale != 0.0f, checks::SET_SCALE_WITH_REPOSITION);
    checks::require(std::isfinite(scale), checks::SET_SCALE_WITH_REPOSITION_FINITE);
    const float ratio = scale / getScale();
    if (ratio == 1.0f) {
        return;
    }
    repositionTrackedFrames(*resultsStorage_, *cameraInput_, ratio);
    geoProcessor_.setScale(scale);
}

} // namespace wn::detail
