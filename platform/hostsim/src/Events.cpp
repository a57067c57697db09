// Custom-UI events: the event record with its context and the point conversions over affine maps.
#include "HostInternals.h"
#include "SuiteCommon.h"

#include "appkit/AppKit.h"

#include <cmath>

namespace hostsim {
namespace {
using namespace detail;

// Converts to 16.16 fixed point, rounding to the nearest step: 1.5 becomes 98304.
PF_Fixed toFixed(double v)
{
    return static_cast<PF_Fixed>(std::lround(v * 65536.0));
}
double fromFixed(PF_Fixed v)
{
    return v / 65536.0;
}

// The map sends (x, y) to (a·x + b·y + tx, c·x + d·y + ty). The inverse subtracts the translation,
// then applies the inverse 2×2 matrix. With a = d = 2, b = c = 0 and tx = ty = 10, (1, 1) maps to
// (12, 12), and the inverse takes (12, 12) back to (1, 1). A null point or a zero determinant is
// an error, and the point is left untouched.
PF_Err applyAffine(const Host::Affine& m, PF_FixedPoint* pt, bool inverse)
{
    if (!pt)
        return PF_Err_BAD_CALLBACK_PARAM;
    double x = fromFixed(pt->x), y = fromFixed(pt->y);
    if (inverse) {
        const double det = m.a * m.d - m.b * m.c;
        if (det == 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        x -= m.tx;
        y -= m.ty;
        const double ix = (m.d * x - m.b * y) / det, iy = (-m.c * x + m.a * y) / det;
        pt->x = toFixed(ix);
        pt->y = toFixed(iy);
    } else {
        pt->x = toFixed(m.a * x + m.b * y + m.tx);
        pt->y = toFixed(m.c * x + m.d * y + m.ty);
    }
    return PF_Err_NONE;
}

PF_Err layerToComp(void* refcon, PF_ContextH ctx, A_long t, A_long scale, PF_FixedPoint* pt)
{
    // The call is recorded first. A nonzero recorded code is returned in place of the conversion,
    // leaving the point unchanged. Time and scale are only recorded.
    auto o = record("layer_to_comp", refcon, ctx, t, scale, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.layerToComp, pt, false);
}
PF_Err compToLayer(void* refcon, PF_ContextH ctx, A_long t, A_long scale, PF_FixedPoint* pt)
{
    auto o = record("comp_to_layer", refcon, ctx, t, scale, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.layerToComp, pt, true);
}
PF_Err sourceToFrame(void* refcon, PF_ContextH ctx, PF_FixedPoint* pt)
{
    auto o = record("source_to_frame", refcon, ctx, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.sourceToFrame, pt, false);
}
PF_Err frameToSource(void* refcon, PF_ContextH ctx, PF_FixedPoint* pt)
{
    auto o = record("frame_to_source", refcon, ctx, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.sourceToFrame, pt, true);
}

} // namespace

// The setup is stored in the host so the conversion callbacks read it later through host(); refcon
// points at that stored copy. The context is reset for each event. The union member follows the
// type: cursor and key events have their own, and every other type, drags included, fills
// do_click.
PF_EventExtra Host::makeEventExtra(const EventSetup& setup)
{
    internals_->eventSetup = setup;
    PF_EventExtra extra{};
    internals_->eventContext = PF_Context{};
    internals_->eventContext.w_type = setup.window;
    internals_->eventOpen = true;
    extra.contextH = setup.withoutContext ? nullptr : &internals_->eventContext;
    extra.e_type = setup.type;
    extra.evt_in_flags = setup.inFlags;
    if (setup.type == PF_Event_ADJUST_CURSOR) {
        extra.u.adjust_cursor.screen_point = setup.screenPoint;
        extra.u.adjust_cursor.modifiers = setup.modifiers;
    } else if (setup.type == PF_Event_KEYDOWN) {
        extra.u.key_down.screen_point = setup.screenPoint;
        extra.u.key_down.modifiers = setup.modifiers;
        extra.u.key_down.key_code = setup.keyCode;
    } else {
        extra.u.do_click.screen_point = setup.screenPoint;
        extra.u.do_click.modifiers = setup.modifiers;
        extra.u.do_click.last_time = setup.lastTime ? 1 : 0;
    }
    extra.effect_win.current_frame = setup.currentFrame;
    extra.cbs.refcon = &internals_->eventSetup;
    extra.cbs.layer_to_comp = guard<PfCodes>(
        [](void* r, PF_ContextH c, A_long t, A_long s, PF_FixedPoint* p) { return layerToComp(r, c, t, s, p); });
    extra.cbs.comp_to_layer = guard<PfCodes>(
        [](void* r, PF_ContextH c, A_long t, A_long s, PF_FixedPoint* p) { return compToLayer(r, c, t, s, p); });
    extra.cbs.source_to_frame =
        guard<PfCodes>([](void* r, PF_ContextH c, PF_FixedPoint* p) { return sourceToFrame(r, c, p); });
    extra.cbs.frame_to_source =
        guard<PfCodes>([](void* r, PF_ContextH c, PF_FixedPoint* p) { return frameToSource(r, c, p); });
    return extra;
}

// eventOpen is cleared on both the normal and the throwing path. lastEvent_ keeps the record after
// the plug-in has written its answers into it.
PF_Err Host::event(EffectInstance& fx, const EventSetup& setup)
{
    PF_EventExtra extra = makeEventExtra(setup);
    PF_Err err = PF_Err_NONE;
    try {
        err = run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra);
    } catch (...) {
        internals_->eventOpen = false;
        throw;
    }
    internals_->eventOpen = false; // its drawing reference, surface and supplier are gone
    lastEvent_ = extra;
    return err;
}

// Each step sets the application's current event before sending its own, so the plug-in sees a
// matching mouse state. A click that fails, or whose answer does not set send_drag, ends the
// gesture with one step. The last drag is sent as the mouse-up with lastTime set. The first
// failing drag is kept and stops the rest. With no drags, only the click is sent.
std::vector<Host::GestureStep> Host::gesture(EffectInstance& fx, const Gesture& gesture)
{
    const bool left = gesture.button == MouseButton::Left;
    const auto step = [&](PF_EventType type, PF_Point point, bool last, appkit::EventType current) {
        appkit::setApplicationState({true, true, appkit::Event{current, 0}});
        EventSetup setup = gesture.click;
        setup.type = type;
        setup.screenPoint = point;
        setup.lastTime = last;
        const PF_Err err = event(fx, setup);
        return GestureStep{err, lastEvent_};
    };
    std::vector<GestureStep> steps{step(PF_Event_DO_CLICK, gesture.click.screenPoint, false,
                                        left ? appkit::EventType::LeftMouseDown : appkit::EventType::RightMouseDown)};
    // The host sends drags only to a plug-in that asked for them in its answer to the click.
    if (steps.back().err != PF_Err_NONE || !steps.back().answer.u.do_click.send_drag)
        return steps;
    for (std::size_t i = 0; i < gesture.drags.size(); ++i) {
        const bool last = i + 1 == gesture.drags.size();
        const appkit::EventType current =
            last ? (left ? appkit::EventType::LeftMouseUp : appkit::EventType::RightMouseUp)
                 : (left ? appkit::EventType::LeftMouseDragged : appkit::EventType::RightMouseDragged);
        steps.push_back(step(PF_Event_DRAG, gesture.drags[i], last, current));
        if (steps.back().err != PF_Err_NONE)
            break;
    }
    return steps;
}

std::vector<Host::DrawnImage> Host::drawnImages() const
{
    // Returns a copy taken under the mutex, so the caller never reads the shared list while it is
    // being changed.
    std::lock_guard lock(internals_->mutex);
    return internals_->drawnImages;
}

} // namespace hostsim
