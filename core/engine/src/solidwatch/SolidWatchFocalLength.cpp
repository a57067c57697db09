// Focal-length modes and the geometry scale of the rigid tracker.
#include "wn/detail/SolidWatchImpl.h"

namespace wn::detail {

// The mode is read from the results storage, not the core, so it follows the storage that
// resetToNew keeps. The setters below go through core(), which applies the mode contracts.
FocalLengthMode SolidWatchImpl::focalLengthMode() const
{
    return resultsStorage_->focalLengthMode();
}

void SolidWatchImpl::setFocalLengthMode(FocalLengthMode mode)
{
    core().setFocalLengthMode(mode);
}

void SolidWatchImpl::setStaticFocalLength(float focalLength)
{
    core().setStaticFocalLength(focalLength);
}

void SolidWatchImpl::setDefaultZoomFocalLength(float focalLength)
{
    core().setDefaultZoomFocalLength(focalLength);
}

void SolidWatchImpl::setZoomFocalLength(int keyframe, float focalLength)
{
    core().setZoomFocalLength(keyframe, focalLength);
}

// This writes straight to storage with no keyframe or mode check. The provider uses it when
// tracking sets focal lengths on frames that are not keyframes.
void SolidWatchImpl::setZoomFocalLengthUnchecked(int frame, float focalLength)
{
    resultsStorage_->setZoomFocalLengthAt(frame, focalLength);
}

float SolidWatchImpl::getFocalLength(int frame) const
{
    return core().getFocalLength(frame);
}

void SolidWatchImpl::setTrackFocalLength(bool on)
{
    core().setTrackFocalLength(on);
}

bool SolidWatchImpl::trackFocalLength() const
{
    return core().trackFocalLength();
}

void SolidWatchImpl::setScale(float scale)
{
    core().setScale(scale);
}

void SolidWatchImpl::setScaleWithReposition(float scale)
{
    core().setScaleWithReposition(scale);
}

} // namespace wn::detail
