// The change handlers of the geometry source: each reads what it needs from the controls, then runs
// its steps as one edit of the effect's tracker, which writes "State", "Keyframe" and "Scale" back.
#include "solidwatch/components/geo/GeoChangeSteps.h"
#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/camera/CameraManager.h"

namespace solidwatch::components::geo {
namespace {

using corvane::wn::MutableTracker;
using framework::effect::PFEffect;

utils::Frame currentFrame(PFEffect& effect)
{
    return utils::Frame{effect.currentLayerFrame().value};
}

void edit(PFEffect& effect, const ::components::TrackerProvider::Change& change)
{
    state::SolidWatchProvider::get()->mutateTracker(effect, change);
}

} // namespace

void GeoManager::onScaleChange(PFEffect& effect)
{
    const utils::Frame frame = currentFrame(effect);
    const utils::Scale newScale = scale(effect);
    edit(effect, [&](MutableTracker& tracker) { applyScaleChange(tracker, newScale, frame); });
}

void GeoManager::onSelectGeoClickTrackerChange(PFEffect& effect, utils::Scale newScale, utils::Frame frame)
{
    edit(effect, [&](MutableTracker& tracker) { applyNewFile(tracker, newScale, frame); });
}

void GeoManager::switchToFile(PFEffect& effect)
{
    const utils::Frame frame = currentFrame(effect);
    const utils::Scale sliderScale = scale(effect);
    edit(effect, [&](MutableTracker& tracker) { applySourceSwitch(tracker, sliderScale, frame); });
}

void GeoManager::switchToPrimitive(PFEffect& effect)
{
    const utils::Frame frame = currentFrame(effect);
    edit(effect, [&](MutableTracker& tracker) { applySourceSwitch(tracker, utils::Scale::IDENTITY, frame); });
}

void GeoManager::onSourceChange(PFEffect& effect)
{
    switch (getGeoSelectorSourceOption(effect)) {
    case SourceOption::FILE:
        switchToFile(effect);
        return;
    case SourceOption::PRIMITIVE:
        switchToPrimitive(effect);
        return;
    }
}

void GeoManager::onPrimitiveChangeDoSolve(PFEffect& effect)
{
    if (!usePrimitive(effect)) {
        return;
    }
    const utils::Frame frame = currentFrame(effect);
    // Read before the edit: true only with the custom camera, whose lens is never the source camera's.
    const bool estimate = ::components::camera::CameraManager::get().estimateFocalLength(effect);
    edit(effect, [&](MutableTracker& tracker) { applySizeChange(tracker, frame, estimate); });
}

void GeoManager::onSegmentsChangeResetupPins(PFEffect& effect)
{
    if (!usePrimitive(effect)) {
        return;
    }
    const utils::Frame frame = currentFrame(effect);
    edit(effect, [&](MutableTracker& tracker) { applyTopologyChange(tracker, frame); });
}

} // namespace solidwatch::components::geo
