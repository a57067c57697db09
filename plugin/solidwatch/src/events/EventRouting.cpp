// The routing order.
#include "solidwatch/events/EventRouting.h"

#include "EventStages.h"

#include "solidwatch/events/UnsupportedLayerWarning.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/draw/CompositionOverlay.h"
#include "components/masks/SurfaceMaskManager.h"
#include "components/utils/GeoRenderConfig.h"
#include "components/utils/MoveTool.h"
#include "framework/utils/EventCoords.h"

namespace solidwatch::events {

// Example: on a layer 1080 pixels high, a click at layer y = 200 gives image y = 880; x passes
// through unchanged.
math::Vec2F clickImagePoint(framework::effect::PFEffect& effect, const PF_EventExtra& event)
{
    const utils::LayerCoords layer = utils::toLayerCoords(utils::mouse(event.u.do_click), effect.inData(), event);
    return {layer.coords.x(), static_cast<float>(effect.inData().height()) - layer.coords.y()};
}

void drawTrackerModel(framework::effect::PFEffect& effect, PF_EventExtra& event, corvane::wn::Tracker& tracker,
                      ::components::TrackerProvider& provider, bool withPins)
{
    // The model is held for the whole function, so the geometry pass and the pin pass draw from
    // the same object. The pins go on top of the geometry.
    const std::unique_ptr<::components::draw::GeoRenderModel> model = provider.geoRenderModel(tracker, effect);
    const ::components::draw::GeoRenderConfig config = ::components::utils::getGeoRenderConfig(effect);
    ::components::draw::drawGeo(effect.inData(), event, effect, config, *model);
    if (withPins) {
        ::components::draw::drawPins(effect.inData(), event, config, *model);
    }
}

void routeEvent(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    // While the move tool is active, every event except drawing is dropped before any stage sees
    // it. No tool then reacts to clicks, drags or keys.
    if (event.e_type != PF_Event_DRAW && ::components::utils::isMoveToolActive()) {
        return;
    }
    // The shared pointer is held until routing ends. The pin tool receives the pointer itself; the
    // other stages receive a reference into it.
    const std::shared_ptr<::components::TrackerProvider> shared = state::SolidWatchProvider::get();
    ::components::TrackerProvider& provider = *shared;
    routePinTool(effect, event, shared);
    routePointPicker(effect, event, provider);
    routeRunningTrack(effect, event, provider);
    ::components::masks::SurfaceMaskManager::get().event(effect, event, provider);
    // Both guards run only on idle events, after the context stages and the surface masks have had
    // the event.
    if (event.e_type == PF_Event_IDLE) {
        guardFocalLengthEstimation(effect, event);
        registerWithRunningAnalysis(effect, event);
    }
    // Runs after every stage, so any warning is drawn over what the stages drew.
    drawUnsupportedLayerWarning(effect, event);
}

} // namespace solidwatch::events
