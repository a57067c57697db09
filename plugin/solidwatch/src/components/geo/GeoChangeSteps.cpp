// The tracker's side of the geometry source's changes.
#include "solidwatch/components/geo/GeoChangeSteps.h"

#include "solidwatch/components/geo/GeoManager.h"

#include <algorithm>
#include <vector>

namespace solidwatch::components::geo {
namespace {

using corvane::wn::MutableTracker;

bool isKeyframe(MutableTracker& tracker, utils::Frame frame)
{
    const std::vector<utils::Frame> keyframes = tracker.keyframes();
    return std::find(keyframes.begin(), keyframes.end(), frame) != keyframes.end();
}

// Makes `frame` a keyframe with the pose it shows now, its pins fixed where they are drawn; false
// when it already was one. The core refuses keying a keyframe and fixing pins off one.
bool keyframeAsShown(MutableTracker& tracker, utils::Frame frame)
{
    if (isKeyframe(tracker, frame)) {
        return false;
    }
    tracker.setKeyframe(frame, tracker.modelMat(frame));
    tracker.fixatePins(frame);
    return true;
}

void centre(MutableTracker& tracker, utils::Frame frame)
{
    GeoManager::get().trySetDefaultAsIfGeoCentered(tracker, frame);
}

} // namespace

void applyScaleChange(MutableTracker& tracker, utils::Scale scale, utils::Frame frame)
{
    tracker.setScale(scale);
    if (isKeyframe(tracker, frame)) {
        tracker.springPinsBack(frame);
    }
}

void applySourceSwitch(MutableTracker& tracker, utils::Scale scale, utils::Frame frame)
{
    tracker.setScale(scale);
    tracker.removePins();
    centre(tracker, frame);
}

void applyNewFile(MutableTracker& tracker, utils::Scale scale, utils::Frame frame)
{
    tracker.removePins();
    tracker.setScale(scale);
    centre(tracker, frame);
}

void applySizeChange(MutableTracker& tracker, utils::Frame frame, bool estimate)
{
    keyframeAsShown(tracker, frame);
    tracker.solveForCurrentPins(frame, estimate);
}

void applyTopologyChange(MutableTracker& tracker, utils::Frame frame)
{
    // The core refuses a zoom focal length outside the zoom mode.
    if (keyframeAsShown(tracker, frame) &&
        tracker.focaLengthEstimationMode() == corvane::wn::FocalLengthEstimationMode::ZOOM) {
        tracker.setZoomFocalLength(frame, tracker.focalLength(frame));
    }
    const std::vector<corvane::wn::ProjectedPin> pins = tracker.pins(frame);
    tracker.removePins();
    std::uint64_t added = 0;
    for (const corvane::wn::ProjectedPin& pin : pins) {
        if (tracker.addPin(frame, pin.imgPos)) {
            tracker.pinEnable(frame, added, pin.enabled);
            ++added;
        }
    }
}

} // namespace solidwatch::components::geo
