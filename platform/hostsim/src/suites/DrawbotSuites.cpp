// Custom-UI drawing: the drawing reference of an event, its surface and supplier, and Drawbot objects.
// Every call is recorded with its arguments; objects made by the supplier are counted in the ledger
// and noted as the results of the calls that made them. Every call looks up what it is handed: the
// drawing reference, surface and supplier exist only while their event is open, and an object that
// was released, never handed out, or is of another kind answers kSPBadParameterError and is noted as
// a ledger fault.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstring>
#include <initializer_list>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}

template <class Ref>
SPErr newObject(const CallLog::Outcome& o, const char* kind, Ref* out)
{
    return answer(
        o, out,
        [kind] {
            static std::atomic<int> serial{0};
            return in().drawbotObjects.add<Ref>(host().ledger(), DrawbotObject{++serial, kind});
        },
        kSPBadParameterError);
}

// Whether `ref` names one of the open event's own objects (its context, drawing reference, surface or
// supplier).
bool ofOpenEvent(const void* ref, const void* eventObject, const char* kind)
{
    if (in().eventOpen && ref == eventObject)
        return true;
    host().ledger().noteUseOfAbsent(kind, ref);
    return false;
}
bool liveSurface(DRAWBOT_SurfaceRef surface)
{
    return ofOpenEvent(surface, &in().surfaceRef, "drawbot surface");
}
bool liveSupplier(DRAWBOT_SupplierRef supplier)
{
    return ofOpenEvent(supplier, &in().supplierRef, "drawbot supplier");
}

// Whether `object` is a live Drawbot object of `kind`.
bool liveObject(DRAWBOT_ObjectRef object, const char* kind)
{
    const DrawbotObject* found = in().drawbotObjects.find(object);
    if (found && std::strcmp(found->kind, kind) == 0)
        return true;
    host().ledger().noteUseOfAbsent(std::string("drawbot ") + kind, object);
    return false;
}

// The outcome of a call about existing objects: the injected code, else the bad-parameter error when
// any lookup failed. Every lookup has run (and noted its fault) before.
SPErr onObjects(const CallLog::Outcome& o, std::initializer_list<bool> found)
{
    if (o.code)
        return o.code;
    for (const bool live : found)
        if (!live)
            return kSPBadParameterError;
    return kSPNoError;
}

// A supplier call that makes an object of `kind`.
template <class Ref>
SPErr newObjectOf(const CallLog::Outcome& o, DRAWBOT_SupplierRef supplier, const char* kind, Ref* out)
{
    if (!o.code && !liveSupplier(supplier))
        return kSPBadParameterError;
    return newObject(o, kind, out);
}

} // namespace

void installDrawbotSuites(HostSuites& s)
{
    s.customUI.PF_GetDrawingReference = guard<PfCodes>([](PF_ContextH context, DRAWBOT_DrawRef* ref) -> PF_Err {
        auto o = record("PF_GetDrawingReference", context, ref);
        // Only the context of the event in progress has a drawing reference.
        if (!o.code && !ofOpenEvent(context, &in().eventContext, "event context"))
            return PF_Err_BAD_CALLBACK_PARAM;
        return answer(
            o, ref, [] { return reinterpret_cast<DRAWBOT_DrawRef>(&in().drawRef); }, PF_Err_BAD_CALLBACK_PARAM);
    });
    s.drawbot.GetSupplier = guard<SpCodes>([](DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* out) -> SPErr {
        auto o = record("GetSupplier", ref, out);
        if (!o.code && !ofOpenEvent(ref, &in().drawRef, "drawbot reference"))
            return kSPBadParameterError;
        return answer(
            o, out, [] { return reinterpret_cast<DRAWBOT_SupplierRef>(&in().supplierRef); }, kSPBadParameterError);
    });
    s.drawbot.GetSurface = guard<SpCodes>([](DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* out) -> SPErr {
        auto o = record("GetSurface", ref, out);
        if (!o.code && !ofOpenEvent(ref, &in().drawRef, "drawbot reference"))
            return kSPBadParameterError;
        return answer(
            o, out, [] { return reinterpret_cast<DRAWBOT_SurfaceRef>(&in().surfaceRef); }, kSPBadParameterError);
    });

    s.supplier.NewPen = guard<SpCodes>(
        [](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, float size, DRAWBOT_PenRef* out) -> SPErr {
            return newObjectOf(record("NewPen", sup, c, size), sup, "pen", out);
        });
    s.supplier.NewBrush =
        guard<SpCodes>([](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, DRAWBOT_BrushRef* out) -> SPErr {
            return newObjectOf(record("NewBrush", sup, c), sup, "brush", out);
        });
    s.supplier.NewDefaultFont = guard<SpCodes>([](DRAWBOT_SupplierRef sup, float size, DRAWBOT_FontRef* out) -> SPErr {
        return newObjectOf(record("NewDefaultFont", sup, size), sup, "font", out);
    });
    s.supplier.NewImageFromBuffer =
        guard<SpCodes>([](DRAWBOT_SupplierRef sup, int w, int h, int rowBytes, DRAWBOT_PixelLayout layout,
                          const void* data, DRAWBOT_ImageRef* out) -> SPErr {
            return newObjectOf(record("NewImageFromBuffer", sup, w, h, rowBytes, layout, data), sup, "image", out);
        });
    s.supplier.NewPath = guard<SpCodes>([](DRAWBOT_SupplierRef sup, DRAWBOT_PathRef* out) -> SPErr {
        return newObjectOf(record("NewPath", sup), sup, "path", out);
    });
    // Objects outlive their event: the plug-in may release them after it (the ledger counts them).
    s.supplier.ReleaseObject = guard<SpCodes>([](DRAWBOT_ObjectRef object) -> SPErr {
        auto o = record("ReleaseObject", object);
        if (o.code)
            return o.code;
        return in().drawbotObjects.remove(host().ledger(), object) ? kSPNoError : kSPBadParameterError;
    });

    s.surface.PaintRect =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, const DRAWBOT_ColorRGBA* c, const DRAWBOT_RectF32* r) -> SPErr {
            return onObjects(record("PaintRect", sf, c, r), {liveSurface(sf)});
        });
    s.surface.FillPath =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_PathRef p, DRAWBOT_FillType t) -> SPErr {
            return onObjects(record("FillPath", sf, b, p, t),
                             {liveSurface(sf), liveObject(b, "brush"), liveObject(p, "path")});
        });
    s.surface.StrokePath = guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_PenRef pen, DRAWBOT_PathRef p) -> SPErr {
        return onObjects(record("StrokePath", sf, pen, p),
                         {liveSurface(sf), liveObject(pen, "pen"), liveObject(p, "path")});
    });
    s.surface.DrawString =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_FontRef f, const DRAWBOT_UTF16Char* text,
                          const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment align, DRAWBOT_TextTruncation trunc,
                          float width) -> SPErr {
            return onObjects(record("DrawString", sf, b, f, text, origin, align, trunc, width),
                             {liveSurface(sf), liveObject(b, "brush"), liveObject(f, "font")});
        });
    s.surface.DrawImage = guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_ImageRef image,
                                            const DRAWBOT_PointF32* origin, float alpha) -> SPErr {
        return onObjects(record("DrawImage", sf, image, origin, alpha), {liveSurface(sf), liveObject(image, "image")});
    });
    s.surface.SetInterpolationPolicy =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_InterpolationPolicy p) -> SPErr {
            return onObjects(record("SetInterpolationPolicy", sf, p), {liveSurface(sf)});
        });
    s.surface.SetAntiAliasPolicy = guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_AntiAliasPolicy p) -> SPErr {
        return onObjects(record("SetAntiAliasPolicy", sf, p), {liveSurface(sf)});
    });
    s.surface.Flush = guard<SpCodes>(
        [](DRAWBOT_SurfaceRef sf) -> SPErr { return onObjects(record("Flush", sf), {liveSurface(sf)}); });

    s.path.MoveTo = guard<SpCodes>([](DRAWBOT_PathRef p, float x, float y) -> SPErr {
        return onObjects(record("MoveTo", p, x, y), {liveObject(p, "path")});
    });
    s.path.LineTo = guard<SpCodes>([](DRAWBOT_PathRef p, float x, float y) -> SPErr {
        return onObjects(record("LineTo", p, x, y), {liveObject(p, "path")});
    });
    s.path.AddArc = guard<SpCodes>(
        [](DRAWBOT_PathRef p, const DRAWBOT_PointF32* c, float radius, float start, float sweep) -> SPErr {
            return onObjects(record("AddArc", p, c, radius, start, sweep), {liveObject(p, "path")});
        });
    s.path.Close = guard<SpCodes>(
        [](DRAWBOT_PathRef p) -> SPErr { return onObjects(record("Close", p), {liveObject(p, "path")}); });
}

} // namespace hostsim
