/*
 * Lays out the toolbar's centre-geometry and pin buttons and carries out their clicks. Each layout
 * reads its enabled state when it is called, from whether the tracker has geometry or whether any
 * pins exist, and returns a closure that adds the buttons. Each click makes one edit of the
 * effect's tracker through the state provider at the layer's current frame. The operations that
 * only the rigid tracker has are reached through a reference dynamic_cast.
 */
#include "solidwatch/components/tools/PanelTools.h"

#include "solidwatch/state/SolidWatchProvider.h"

#include "components/exports/Exports.h"
#include "components/studmark/Studmark.h"
#include "math/Mat4F.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace solidwatch::components {
namespace {

using corvane::wn::MutableTracker;
using ToolbarIds = params::SolidWatchParams::Toolbar;
namespace tracking = uiStrings::UIStrings::SolidWatch::Toolbar::Tracking;
namespace pins = uiStrings::UIStrings::SolidWatch::Toolbar::Pins;

void addButton(framework::Group& group, const params::ParamId& id, std::string_view label, std::string_view tooltip,
               framework::ClickFunction onClick, bool enabled)
{
    framework::textButton(group, id, [&](framework::TextButton& button) {
        button.text = std::string(label);
        button.tooltip = std::string(tooltip);
        button.onClick = std::move(onClick);
        button.enabled = enabled;
    });
}

// One edit of the effect's tracker at the command's frame.
void editAtCurrentFrame(framework::effect::PFEffect& effect,
                        const std::function<void(MutableTracker&, utils::Frame)>& change)
{
    // The frame is read once, before the mutation starts, so the whole edit works on the frame at
    // which the click came.
    const utils::Frame frame = effect.currentLayerFrame().value;
    state::SolidWatchProvider::get()->mutateTracker(effect, [&](MutableTracker& tracker) { change(tracker, frame); });
}

bool isKeyframe(MutableTracker& tracker, utils::Frame frame)
{
    // A linear search over a copy of the keyframe list.
    const std::vector<utils::Frame> keyframes = tracker.keyframes();
    return std::find(keyframes.begin(), keyframes.end(), frame) != keyframes.end();
}

// The operations of the rigid tracker beyond any tracker's; the provider's trackers are all rigid ones.
corvane::wn::MutableSolidWatch& rigid(MutableTracker& tracker)
{
    // A reference dynamic_cast throws std::bad_cast when the tracker is of another type.
    return dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker);
}

} // namespace

std::function<void(framework::Group&)> CenterGeo::layout(corvane::wn::Tracker& tracker)
{
    // The flag is captured by value, so the returned closure holds no reference to the tracker.
    const bool enabled = tracker.hasGeo();
    return [enabled](framework::Group& group) {
        addButton(group, ToolbarIds::get().centerGeo, tracking::centerGeo, tracking::centerGeoTooltip,
                  &CenterGeo::onCenterModelMatClick, enabled);
    };
}

void CenterGeo::onCenterModelMatClick(framework::effect::PFEffect& effect)
{
    editAtCurrentFrame(effect, [&](MutableTracker& tracker, utils::Frame frame) {
        // The previous pose plays no part in centring, so a new keyframe starts from the identity and
        // its pins are fixed only once the pose is known.
        if (!isKeyframe(tracker, frame)) {
            // With keyframes at 0 and 20 and a click at frame 10, frame 10 first becomes a
            // keyframe with the identity pose, and only then is it centred.
            tracker.setKeyframe(frame, math::Mat4F::IDENTITY);
            // In zoom mode the new key also gets a zoom focal length, namely the one the tracker
            // reports for that frame.
            if (tracker.focaLengthEstimationMode() == corvane::wn::FocalLengthEstimationMode::ZOOM) {
                tracker.setZoomFocalLength(frame, tracker.focalLength(frame));
            }
        }
        // Order matters: the model is centred first, then the pins are sprung back and fixed
        // against that pose, and the exports are synced last with the final state.
        rigid(tracker).centerModelMat(frame);
        tracker.springPinsBack(frame);
        tracker.fixatePins(frame);
        ::components::exports::ExportResults::synchronizeExportsInCurrentFrame(::utils::attention, effect, tracker);
    });
}

std::function<void(framework::Group&)> PinManager::layout(std::uint64_t pinsCount)
{
    // Both pin buttons share this flag, so with zero pins neither toggle nor clear is enabled.
    const bool enabled = pinsCount != 0;
    return [enabled](framework::Group& group) {
        addButton(group, ToolbarIds::get().togglePins, pins::togglePins, pins::togglePinsTooltip,
                  &PinManager::onTogglePinsClick, enabled);
        addButton(group, ToolbarIds::get().clearPins, pins::clearPins, pins::clearPinsTooltip,
                  &PinManager::onClearPinsClick, enabled);
    };
}

void PinManager::onTogglePinsClick(framework::effect::PFEffect& effect)
{
    editAtCurrentFrame(effect, [](MutableTracker& tracker, utils::Frame frame) {
        // Keyed with the pose it has, so toggling does not move the model.
        ::components::studmark::Studmark::setKeyframeIfNot(frame, tracker);
        rigid(tracker).togglePinsAll(frame);
    });
}

void PinManager::onClearPinsClick(framework::effect::PFEffect& effect)
{
    // removePins takes no frame, so the frame argument goes unused.
    editAtCurrentFrame(effect, [](MutableTracker& tracker, utils::Frame) { tracker.removePins(); });
}

} // namespace solidwatch::components
