// The surface-mask tool of the rigid tracker effect: the brush and the eraser that add model faces to
// the tracker's ignored faces or remove them in the composition window, the modifier drag that
// changes the brush radius, and the "Surface Mask" controls (mode buttons, "Clear Mask", the radius,
// "Ignore"). Its per-instance state is the record of SurfaceMaskProperties, the instance's event
// context and the tracker state; the object holds operations only. Main thread, inside host commands.
#pragma once

#include "framework/EcwElements.h"
#include "hostsdk/Effect.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::wn {
class MutableTracker;
}
namespace framework::effect {
class PFEffect;
}
namespace components {
class TrackerProvider;
}

namespace components::masks {

class SurfaceMaskManager {
public:
    static const SurfaceMaskManager& get();

    // Every custom-UI event of the instance that the effect's routing lets through; acts only while
    // the instance's event context is "SURFACE_MASK". A click in the composition window starts a
    // stroke (with the command key: a radius drag); its drags paint or erase (or change the radius);
    // mouse up ends the stroke. Draw events show the model with its mask and the brush; key code 6
    // leaves the mode. Failures of a stroke step are raised after its own trackers are released.
    void event(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const;

    // Fills the "Surface Mask Management" topic: the two button pairs, "Clear Mask", the brush
    // radius and "Ignore". The clear and ignore edits run through `provider`.
    void layout(framework::EcwTopic& topic, std::shared_ptr<TrackerProvider> provider) const;

    // The event context becomes "SURFACE_MASK"; the brush position is cleared.
    void setupContext(framework::effect::PFEffect& effect) const;
    // The event context becomes "DEFAULT"; nothing else changes.
    void resetContext(framework::effect::PFEffect& effect) const;
    // Switch the tool on in paint or erase mode, show the pairs' buttons accordingly and ask the host
    // to redraw.
    void onPaintFacesModeActivate(framework::effect::PFEffect& effect) const;
    void onEraseFacesModeActivate(framework::effect::PFEffect& effect) const;
    // Switches the tool off: the default context, the "on" buttons shown, a redraw. The paint mode,
    // the brush position and a stroke in progress stay.
    void onDeactivateBrushMode(framework::effect::PFEffect& effect) const;
    bool isPaintFacesModeActive(framework::effect::PFEffect& effect) const;
    bool isEraseFacesModeActive(framework::effect::PFEffect& effect) const;

    // The "Brush Radius" slider of the command in window pixels, the fraction dropped; NaN gives 0
    // and values beyond the 32-bit range the nearer limit.
    std::int32_t brushRadius(framework::effect::PFEffect& effect) const;

    // The edit behind "Clear Mask": the tracker's surface mask emptied.
    static void clearSurfaceMask(corvane::wn::MutableTracker& tracker);
    // The edit behind "Ignore": the tracker ignores its surface mask when the command's checkbox is on.
    std::function<void(corvane::wn::MutableTracker&)> onIgnoreSurfaceMaskChange(framework::effect::PFEffect& effect) const;

private:
    SurfaceMaskManager() = default;

    // Stores the window's mouse position as the brush position and has the window redrawn.
    void observeMouse(framework::effect::PFEffect& effect, PF_EventExtra& event) const;
    // One stroke step: the faces under the brush painted or erased on the stroke's tracker, whose
    // state becomes the instance's.
    void processFaces(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const;
    // Mouse up: the stroke's state written once more and the stroke ended.
    void finishFacesProcessing(framework::effect::PFEffect& effect, PF_EventExtra& event,
                               TrackerProvider& provider) const;
    void onClick(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const;
    void onDrag(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const;
    void draw(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const;
};

} // namespace components::masks
