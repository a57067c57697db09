// The surface-mask tool in the composition window: strokes that paint or erase model faces, the
// command-key drag that changes the brush radius, the brush that follows the mouse, the overlay, and
// leaving the mode by key.
#include "components/masks/SurfaceMaskManager.h"

#include "components/AppearanceManager.h"
#include "components/EventContext.h"
#include "components/StoredToolContext.h"
#include "components/draw/CompositionOverlay.h"
#include "components/masks/SurfaceMaskProperties.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "components/utils/GeoRenderConfig.h"
#include "components/utils/MoveTool.h"

#include "ae/HostErrors.h"
#include "ae/OutFlags.h"
#include "ae/SuitesProvider.h"
#include "ae/Version.h"
#include "framework/SequenceData.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/EventCoords.h"
#include "framework/utils/EventRecord.h"
#include "framework/utils/MacUtils.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace components::masks {
namespace {

using ::utils::inCompositionWindow;
using ::utils::markHandled;
using ::utils::mayDraw;
using Fields = SurfaceMaskProperties::Companion::fields;
using corvane::wn::MutableTracker;

// The host's cursor shown over the composition window while the tool is on.
constexpr PF_CursorType brushCursor = 82;
// The key that leaves the mode, in the key code's low 16 bits.
constexpr A_long leaveKey = 6;

// Reads the modifiers through the click member of the event union, which onDrag also uses for drag
// events; true on a click starts a radius drag, and during one it lets each step change the
// radius.
bool commandKeyHeld(const PF_EventExtra& event)
{
    return (event.u.do_click.modifiers & PF_Mod_CMD_CTRL_KEY) != 0;
}

// Asks the host to redraw now; strokes, the brush that follows the mouse and the end of a stroke
// all set it so the overlay keeps up with the mouse.
void updateNow(PF_EventExtra& event)
{
    event.evt_out_flags |= PF_EO_UPDATE_NOW;
}

void refreshUI(framework::effect::PFEffect& effect)
{
    effect.outData().addOutFlag(ae::OutFlags::RefreshUI);
}

// Returns the context that onClick stores; processFaces and finishFacesProcessing both go through
// it, so a stroke step or release with no stored context throws instead of painting.
std::shared_ptr<HighlightingContext> requireContext(framework::effect::PFEffect& effect)
{
    std::shared_ptr<HighlightingContext> context = surfaceMaskProperties(effect).context();
    if (!context) {
        throw ::utils::NullReferenceException("No surface-mask stroke is in progress.");
    }
    return context;
}

// A screen point in tracker image coordinates: layer pixels, y up from the layer's bottom row.
math::Vec2F toImagePoint(framework::effect::PFEffect& effect, const PF_EventExtra& event, const math::Vec2F& screen)
{
    const ::utils::LayerCoords layer = ::utils::toLayerCoords(::utils::ScreenCoords{screen}, effect.inData(), event);
    // Example: layer point (30, 20) on a layer 100 pixels high becomes image point (30, 80).
    return {layer.coords.x(), static_cast<float>(effect.height()) - layer.coords.y()};
}

// Whole-valued signs; NaN stays NaN.
float sign(float value)
{
    // Zero returns itself, so a drag that lands exactly where the two offsets meet in changeRadius
    // gives a step of 0 and the radius returns to its start value.
    if (value > 0.0f) {
        return 1.0f;
    }
    if (value < 0.0f) {
        return -1.0f;
    }
    return value;
}

framework::param::ParamArray& params(framework::effect::PFEffect& effect)
{
    return effect.paramArray();
}

const params::ParamId& radiusId()
{
    return params::SurfaceMaskParameters::get().brushRadius;
}

// Keeps the slider's radius and the click point from the start of the drag so that every later
// step in changeRadius measures from them, not from the previous step; the CHANGE_RADIUS action
// stays stored until onDrag sees the last drag event.
void beginRadiusDrag(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    const SurfaceMaskProperties properties = surfaceMaskProperties(effect);
    properties.setDragAction(DragAction::CHANGE_RADIUS);
    properties.setFloat(Fields::startRadiusBrush, static_cast<float>(params(effect).get(radiusId()).toSlider()->value()));
    const math::Vec2F start = ::utils::mouse(event.u.do_click).coords;
    properties.setFloat(Fields::startBrushPositionX, start.x());
    properties.setFloat(Fields::startBrushPositionY, start.y());
    event.u.do_click.send_drag = ae::toPFBoolean(true);
    markHandled(event);
}

// Up and to the right grows the brush by the distance from the drag's start, left or down shrinks
// it; the slider takes the value unclamped.
void changeRadius(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    const SurfaceMaskProperties properties = surfaceMaskProperties(effect);
    const math::Vec2F m = ::utils::mouse(event.u.do_click).coords;
    const math::Vec2F s{properties.floatOr0(Fields::startBrushPositionX),
                        properties.floatOr0(Fields::startBrushPositionY)};
    const float r0 = properties.floatOr0(Fields::startRadiusBrush);
    const float d = math::Vec2F::dist(m, s);
    // k is the smaller of the rightward offset and the start's y minus the mouse's y, so it is
    // positive only when both are. Example: start (100, 100), mouse (130, 90): k = min(30, 10) =
    // 10, d ≈ 31.6, radius r0 + 31.6; mouse (130, 120): k = min(30, -20) = -20, d ≈ 36.1, radius
    // r0 − 36.1.
    const float k = std::min(m.x() - s.x(), s.y() - m.y());
    const float step = sign(k) * d;
    params(effect).get(radiusId()).toSlider()->setValue(static_cast<double>(r0) + static_cast<double>(step));
    markHandled(event);
}

} // namespace

void SurfaceMaskManager::event(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const
{
    // Events in any other context fall through untouched, so other tools get them.
    if (eventContext(effect) != SURFACE_MASK_CONTEXT) {
        return;
    }
    switch (event.e_type) {
    case PF_Event_DO_CLICK:
        onClick(effect, event, provider);
        break;
    case PF_Event_DRAG:
        onDrag(effect, event, provider);
        break;
    case PF_Event_DRAW:
        if (mayDraw(event)) {
            draw(effect, event, provider);
        }
        break;
    case PF_Event_CLOSE_CONTEXT:
        // Resetting the context makes every later event fail the check above until a mode is
        // activated again.
        resetContext(effect);
        markHandled(event);
        break;
    case PF_Event_ADJUST_CURSOR:
        if (inCompositionWindow(event)) {
            event.u.adjust_cursor.set_cursor = brushCursor;
            markHandled(event);
        }
        // Runs whether or not the cursor was set; observeMouse itself returns early outside the
        // composition window.
        observeMouse(effect, event);
        break;
    case PF_Event_KEYDOWN: {
        // Negative codes clamp to 0, whose low bits never match; the mask drops the upper 16 bits,
        // so 0x00010006 matches leaveKey just as 6 does.
        const A_long code = std::max<A_long>(event.u.key_down.key_code, 0);
        if ((code & 0xFFFF) == leaveKey) {
            // Resets the context and swaps the mode buttons back; RefreshUI has the host redraw
            // the controls so the swap shows.
            onDeactivateBrushMode(effect);
            refreshUI(effect);
            markHandled(event);
        }
        break;
    }
    default:
        break;
    }
}

void SurfaceMaskManager::onClick(framework::effect::PFEffect& effect, PF_EventExtra& event,
                                 TrackerProvider& provider) const
{
    if (!inCompositionWindow(event)) {
        return;
    }
    // Each click in the composition window stores a fresh context holding a new self-contained
    // tracker. A radius drag stores one too and its end does not clear it; only
    // finishFacesProcessing clears it, or the next click replaces it, and until then draw shows
    // that tracker.
    surfaceMaskProperties(effect).setContext(
        std::make_shared<HighlightingContext>(HighlightingContext{provider.getSelfContainedTracker(effect)}));
    if (commandKeyHeld(event)) {
        beginRadiusDrag(effect, event);
    } else {
        processFaces(effect, event, provider);
    }
}

void SurfaceMaskManager::onDrag(framework::effect::PFEffect& effect, PF_EventExtra& event,
                                TrackerProvider& provider) const
{
    const SurfaceMaskProperties properties = surfaceMaskProperties(effect);
    const bool radiusDrag = properties.dragAction() == DragAction::CHANGE_RADIUS;
    // last_time marks the final drag event: a radius drag only goes back to DEFAULT, while a
    // stroke commits its tracker and drops its context.
    if (event.u.do_click.last_time) {
        if (radiusDrag) {
            properties.setDragAction(DragAction::DEFAULT);
            markHandled(event);
        } else {
            finishFacesProcessing(effect, event, provider);
        }
        return;
    }
    if (radiusDrag) {
        // Letting go of the command key mid-drag freezes the radius, but the drag stays a radius
        // drag until the final event.
        if (commandKeyHeld(event)) {
            changeRadius(effect, event);
        }
        return;
    }
    // The brush circle follows the mouse before each dab is painted.
    observeMouse(effect, event);
    processFaces(effect, event, provider);
}

void SurfaceMaskManager::observeMouse(framework::effect::PFEffect& effect, PF_EventExtra& event) const
{
    if (!inCompositionWindow(event)) {
        return;
    }
    // Marked before the host is queried; the mouse position here comes from PF_GetMouse, while
    // processFaces uses the event's own click point.
    framework::ecwPluginData(effect.inData())->doNotUpdateUI = true;
    const PFAppSuite6& app = effect.suites().pfAppSuite6();
    PF_Point mouse{};
    ae::checkPFErr(app.PF_GetMouse(event.contextH, &mouse));
    surfaceMaskProperties(effect).setMousePosition(math::Vec2F{static_cast<float>(mouse.h), static_cast<float>(mouse.v)});
    // Invalidates with a null rectangle so that draw runs again and shows the brush at the stored
    // position.
    ae::checkPFErr(app.PF_InvalidateRect(event.contextH, nullptr));
    markHandled(event);
    updateNow(event);
}

void SurfaceMaskManager::processFaces(framework::effect::PFEffect& effect, PF_EventExtra& event,
                                      TrackerProvider& provider) const
{
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& step) {
        const ::utils::Frame frame = effect.currentLayerFrame().value;
        // The provider's tracker supplies the geometry and the view, model and projection
        // matrices; the stroke's own tracker is bound further down and takes the face edits.
        corvane::wn::Tracker& stored = provider.useTracker(effect, effect.lifetime());
        const math::Vec2F screen = ::utils::mouse(event.u.do_click).coords;
        const math::Vec2F centre = toImagePoint(effect, event, screen);
        const math::Vec2F edge =
            toImagePoint(effect, event, screen.plus({static_cast<float>(brushRadius(effect)), 0.0f}));
        // Normally negative: the painter uses its square.
        const float radius = centre.x() - edge.x();
        const std::optional<corvane::wn::Geo> geo = stored.geo(step, frame);
        // With no geometry at the current frame the dab throws before anything is painted.
        if (!geo) {
            throw ::utils::Exception(std::string(uiStrings::UIStrings::Exceptions::absentGeo));
        }
        const corvane::wn::SurfaceMaskPaint painter =
            surfaceMaskPaint::surfaceMaskPaintManager().getOrLoadSurfaceMaskPaint(*geo);
        const bool cull = AppearanceManager::get().backfaceCulling(effect);
        const corvane::wn::FacesSet faces =
            painter.paint(stored.viewMat(frame), stored.modelMat(frame), stored.projectionMat(frame), centre, 0.0f,
                          0.0f, static_cast<float>(effect.width()), static_cast<float>(effect.height()), radius, false,
                          cull, step);
        const std::shared_ptr<HighlightingContext> context = requireContext(effect);
        MutableTracker& stroke = bindToEffect(*context->trackerContainer, provider, effect, step);
        // Left button: paint mode adds the faces to the ignored set and erase mode removes them.
        // Right button always removes them. With neither button the faces are found but not
        // applied and no more drag events are requested.
        if (::utils::Mouse::isLMB()) {
            if (surfaceMaskProperties(effect).paintMode() == PaintMode::PAINT) {
                stroke.addIgnoredFaces(faces);
            } else {
                stroke.removeFacesFromIgnored(faces);
            }
            event.u.do_click.send_drag = ae::toPFBoolean(true);
        } else if (::utils::Mouse::isRMB()) {
            stroke.removeFacesFromIgnored(faces);
            event.u.do_click.send_drag = ae::toPFBoolean(true);
        }
        // The provider gets the stroke's tracker after every dab, so the mask shows while the
        // stroke goes on.
        provider.setTrackerForced(effect, stroke);
    });
    updateNow(event);
    markHandled(event);
}

void SurfaceMaskManager::finishFacesProcessing(framework::effect::PFEffect& effect, PF_EventExtra& event,
                                               TrackerProvider& provider) const
{
    // Throws before anything changes if no stroke context is stored.
    const std::shared_ptr<HighlightingContext> context = requireContext(effect);
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        // Forces the stroke's tracker into the provider one last time before the context that
        // holds it is dropped.
        provider.setTrackerForced(effect, bindToEffect(*context->trackerContainer, provider, effect, lifetime));
    });
    // With the context gone, draw falls back to the provider's tracker.
    surfaceMaskProperties(effect).setContext(nullptr);
    updateNow(event);
    refreshUI(effect);
}

void SurfaceMaskManager::draw(framework::effect::PFEffect& effect, PF_EventExtra& event, TrackerProvider& provider) const
{
    const SurfaceMaskProperties properties = surfaceMaskProperties(effect);
    // While a stroke is stored, its tracker shows the mask as the stroke has made it so far.
    const std::shared_ptr<HighlightingContext> context = properties.context();
    // With no stored context the provider's own tracker is drawn.
    corvane::wn::Tracker& tracker = context
                                        ? bindToEffect(*context->trackerContainer, provider, effect, effect.lifetime())
                                        : provider.useTracker(effect, effect.lifetime());
    const draw::GeoRenderConfig config = ::components::utils::getGeoRenderConfig(effect);
    const std::unique_ptr<draw::GeoRenderModel> model = provider.geoRenderModel(tracker, effect);
    draw::drawGeo(effect.inData(), event, effect, config, *model);
    // While the move tool is active the geometry is drawn without the brush circle.
    if (::components::utils::isMoveToolActive()) {
        return;
    }
    // The position is an optional: setupContext clears it, so until the mouse has been seen over
    // the window this receives nullopt.
    draw::drawBrush(properties.mousePosition(), effect.inData(), event, config);
}

} // namespace components::masks
