// Stage 2: the surface-point picker owns the window while the user picks a point to export.
#include "EventStages.h"

#include "ae/HostErrors.h"
#include "ae/OutFlags.h"
#include "components/EventContext.h"
#include "components/exports/EffectLayerName.h"
#include "components/exports/ExportSurfacePoint.h"
#include "components/exports/SelectPointContext.h"

#include <cstdint>

namespace solidwatch::events {
namespace {

using ::components::exports::ExportSurfacePoint;

// The host's cross-hair.
constexpr PF_CursorType pickCursor = 92;
// The key that ends picking.
constexpr A_long finishKey = 6;

// Order: the effect layer is renamed if its name repeats, then selection is ended, and only then
// is the clicked point, converted to y-up image coordinates, handed to the export together with
// the provider.
void click(framework::effect::PFEffect& effect, PF_EventExtra& event, ::components::TrackerProvider& provider)
{
    const ExportSurfacePoint& exports = ExportSurfacePoint::get();
    ::components::exports::renameEffectLayerIfNameIsDuplicated(effect);
    exports.finishSelection(effect);
    exports.onSurfacePointSelected(effect, clickImagePoint(effect, event), provider);
    markHandled(event);
}

// The mouse is followed only in the composition window; the cross-hair is shown everywhere.
void adjustCursor(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    // The mouse position is stored in the effect's mouse data. The whole window is then
    // invalidated through a null rectangle, and PF_EO_UPDATE_NOW asks for an immediate redraw.
    if (inCompositionWindow(event)) {
        const PFAppSuite6& app = effect.suites().pfAppSuite6();
        PF_Point mouse{};
        ae::checkPFErr(app.PF_GetMouse(event.contextH, &mouse));
        const ::components::exports::MouseData data = ::components::exports::mouseData(effect);
        data.setX(mouse.h);
        data.setY(mouse.v);
        ae::checkPFErr(app.PF_InvalidateRect(event.contextH, nullptr));
        event.evt_out_flags |= PF_EO_UPDATE_NOW;
        markHandled(event);
    }
    event.u.adjust_cursor.set_cursor = pickCursor;
    markHandled(event);
}

void keyDown(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    const A_long code = event.u.key_down.key_code;
    // Zero and negative codes never finish picking. Only the low 16 bits are compared, so 0x10006
    // ends picking just as 6 does.
    if (code > 0 && (code & 0xFFFF) == finishKey) {
        ExportSurfacePoint::get().finishSelection(effect);
        // RefreshUI is raised so the effect's controls are redrawn once picking has ended.
        effect.outData().addOutFlag(ae::OutFlags::RefreshUI);
        markHandled(event);
    }
}

} // namespace

void routePointPicker(framework::effect::PFEffect& effect, PF_EventExtra& event, ::components::TrackerProvider& provider)
{
    // Every event passes through untouched unless the effect's context is the select-point
    // context.
    if (::components::eventContext(effect) != ::components::exports::SELECT_POINT_CONTEXT) {
        return;
    }
    switch (event.e_type) {
    case PF_Event_DO_CLICK:
        click(effect, event, provider);
        break;
    case PF_Event_DRAW:
        if (mayDraw(event)) {
            // The tracker's model is drawn without pins, and the selector is drawn after it so it
            // sits on top.
            drawTrackerModel(effect, event, provider.useTracker(effect, effect.lifetime()), provider, false);
            ExportSurfacePoint::get().drawSelector(effect, event);
        }
        break;
    case PF_Event_CLOSE_CONTEXT:
        // When the host closes the context, the effect's stored context is reset, so later events
        // no longer reach this stage.
        ExportSurfacePoint::get().resetEventContext(effect);
        break;
    case PF_Event_ADJUST_CURSOR:
        adjustCursor(effect, event);
        break;
    case PF_Event_KEYDOWN:
        keyDown(effect, event);
        break;
    default:
        break;
    }
}

} // namespace solidwatch::events
