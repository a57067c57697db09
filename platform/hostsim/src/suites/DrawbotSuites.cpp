// Custom-UI drawing: the drawing reference of an event, its surface and supplier, and Drawbot objects.
// Every call is recorded with its arguments; objects made by the supplier are counted in the ledger
// and noted as the results of the calls that made them.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}

template <class Ref>
SPErr newObject(const CallLog::Outcome& o, Ref* out)
{
    return answer(
        o, out,
        [] {
            static std::atomic<int> serial{0};
            return in().drawbotObjects.add<Ref>(host().ledger(), DrawbotObject{++serial});
        },
        kSPBadParameterError);
}

} // namespace

void installDrawbotSuites(HostSuites& s)
{
    s.customUI.PF_GetDrawingReference = guard<PfCodes>([](PF_ContextH context, DRAWBOT_DrawRef* ref) -> PF_Err {
        return answer(
            record("PF_GetDrawingReference", context, ref), ref,
            [] { return reinterpret_cast<DRAWBOT_DrawRef>(&in().drawRef); }, PF_Err_BAD_CALLBACK_PARAM);
    });
    s.drawbot.GetSupplier = guard<SpCodes>([](DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* out) -> SPErr {
        return answer(
            record("GetSupplier", ref, out), out,
            [] { return reinterpret_cast<DRAWBOT_SupplierRef>(&in().supplierRef); }, kSPBadParameterError);
    });
    s.drawbot.GetSurface = guard<SpCodes>([](DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* out) -> SPErr {
        return answer(
            record("GetSurface", ref, out), out, [] { return reinterpret_cast<DRAWBOT_SurfaceRef>(&in().surfaceRef); },
            kSPBadParameterError);
    });

    s.supplier.NewPen =
        guard<SpCodes>([](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, float size,
                          DRAWBOT_PenRef* out) -> SPErr { return newObject(record("NewPen", sup, c, size), out); });
    s.supplier.NewBrush =
        guard<SpCodes>([](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, DRAWBOT_BrushRef* out) -> SPErr {
            return newObject(record("NewBrush", sup, c), out);
        });
    s.supplier.NewDefaultFont = guard<SpCodes>([](DRAWBOT_SupplierRef sup, float size, DRAWBOT_FontRef* out) -> SPErr {
        return newObject(record("NewDefaultFont", sup, size), out);
    });
    s.supplier.NewImageFromBuffer =
        guard<SpCodes>([](DRAWBOT_SupplierRef sup, int w, int h, int rowBytes, DRAWBOT_PixelLayout layout,
                          const void* data, DRAWBOT_ImageRef* out) -> SPErr {
            return newObject(record("NewImageFromBuffer", sup, w, h, rowBytes, layout, data), out);
        });
    s.supplier.NewPath = guard<SpCodes>(
        [](DRAWBOT_SupplierRef sup, DRAWBOT_PathRef* out) -> SPErr { return newObject(record("NewPath", sup), out); });
    s.supplier.ReleaseObject = guard<SpCodes>([](DRAWBOT_ObjectRef object) -> SPErr {
        auto o = record("ReleaseObject", object);
        if (o.code)
            return o.code;
        return in().drawbotObjects.remove(host().ledger(), object) ? kSPNoError : kSPBadParameterError;
    });

    s.surface.PaintRect =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, const DRAWBOT_ColorRGBA* c, const DRAWBOT_RectF32* r) -> SPErr {
            return record("PaintRect", sf, c, r).code;
        });
    s.surface.FillPath =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_PathRef p, DRAWBOT_FillType t) -> SPErr {
            return record("FillPath", sf, b, p, t).code;
        });
    s.surface.StrokePath = guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_PenRef pen, DRAWBOT_PathRef p) -> SPErr {
        return record("StrokePath", sf, pen, p).code;
    });
    s.surface.DrawString = guard<SpCodes>(
        [](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_FontRef f, const DRAWBOT_UTF16Char* text,
           const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment align, DRAWBOT_TextTruncation trunc,
           float width) -> SPErr { return record("DrawString", sf, b, f, text, origin, align, trunc, width).code; });
    s.surface.DrawImage =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                          float alpha) -> SPErr { return record("DrawImage", sf, image, origin, alpha).code; });
    s.surface.SetInterpolationPolicy =
        guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_InterpolationPolicy p) -> SPErr {
            return record("SetInterpolationPolicy", sf, p).code;
        });
    s.surface.SetAntiAliasPolicy = guard<SpCodes>([](DRAWBOT_SurfaceRef sf, DRAWBOT_AntiAliasPolicy p) -> SPErr {
        return record("SetAntiAliasPolicy", sf, p).code;
    });
    s.surface.Flush = guard<SpCodes>([](DRAWBOT_SurfaceRef sf) -> SPErr { return record("Flush", sf).code; });

    s.path.MoveTo =
        guard<SpCodes>([](DRAWBOT_PathRef p, float x, float y) -> SPErr { return record("MoveTo", p, x, y).code; });
    s.path.LineTo =
        guard<SpCodes>([](DRAWBOT_PathRef p, float x, float y) -> SPErr { return record("LineTo", p, x, y).code; });
    s.path.AddArc =
        guard<SpCodes>([](DRAWBOT_PathRef p, const DRAWBOT_PointF32* c, float radius, float start,
                          float sweep) -> SPErr { return record("AddArc", p, c, radius, start, sweep).code; });
    s.path.Close = guard<SpCodes>([](DRAWBOT_PathRef p) -> SPErr { return record("Close", p).code; });
}

} // namespace hostsim
