// Custom-UI drawing: the drawing reference of an event, its surface and supplier, and Drawbot objects.
// Every call is recorded with its arguments; objects made by the supplier are counted in the ledger.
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
            auto* object = new int(++in().drawbotObjects);
            host().ledger().add("drawbot object", object);
            return reinterpret_cast<Ref>(object);
        },
        kSPBadParameterError);
}

} // namespace

void installDrawbotSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.customUI, PF_EFFECT_CUSTOM_UI_SUITE2_FUNCTIONS);
    s.customUI.PF_GetDrawingReference = [](PF_ContextH context, DRAWBOT_DrawRef* ref) -> PF_Err {
        return answer(
            record("PF_GetDrawingReference", context, ref), ref,
            [] { return reinterpret_cast<DRAWBOT_DrawRef>(&in().drawRef); }, PF_Err_BAD_CALLBACK_PARAM);
    };
    HOSTSIM_FILL_STUBS(s.drawbot, DRAWBOT_DRAWBOT_SUITE1_FUNCTIONS);
    s.drawbot.GetSupplier = [](DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* out) -> SPErr {
        return answer(
            record("GetSupplier", ref, out), out,
            [] { return reinterpret_cast<DRAWBOT_SupplierRef>(&in().supplierRef); }, kSPBadParameterError);
    };
    s.drawbot.GetSurface = [](DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* out) -> SPErr {
        return answer(
            record("GetSurface", ref, out), out, [] { return reinterpret_cast<DRAWBOT_SurfaceRef>(&in().surfaceRef); },
            kSPBadParameterError);
    };

    HOSTSIM_FILL_STUBS(s.supplier, DRAWBOT_SUPPLIER_SUITE1_FUNCTIONS);
    s.supplier.NewPen = [](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, float size,
                           DRAWBOT_PenRef* out) -> SPErr { return newObject(record("NewPen", sup, *c, size), out); };
    s.supplier.NewBrush = [](DRAWBOT_SupplierRef sup, const DRAWBOT_ColorRGBA* c, DRAWBOT_BrushRef* out) -> SPErr {
        return newObject(record("NewBrush", sup, *c), out);
    };
    s.supplier.NewDefaultFont = [](DRAWBOT_SupplierRef sup, float size, DRAWBOT_FontRef* out) -> SPErr {
        return newObject(record("NewDefaultFont", sup, size), out);
    };
    s.supplier.NewImageFromBuffer = [](DRAWBOT_SupplierRef sup, int w, int h, int rowBytes, DRAWBOT_PixelLayout layout,
                                       const void* data, DRAWBOT_ImageRef* out) -> SPErr {
        return newObject(record("NewImageFromBuffer", sup, w, h, rowBytes, layout, data), out);
    };
    s.supplier.NewPath = [](DRAWBOT_SupplierRef sup, DRAWBOT_PathRef* out) -> SPErr {
        return newObject(record("NewPath", sup), out);
    };
    s.supplier.SupportsText = [](DRAWBOT_SupplierRef sup, DRAWBOT_Boolean* out) -> SPErr {
        return answer(
            record("SupportsText", sup), out, [] { return DRAWBOT_Boolean(1); }, kSPBadParameterError);
    };
    s.supplier.GetDefaultFontSize = [](DRAWBOT_SupplierRef sup, float* out) -> SPErr {
        return answer(
            record("GetDefaultFontSize", sup), out, [] { return 12.0f; }, kSPBadParameterError);
    };
    s.supplier.ReleaseObject = [](DRAWBOT_ObjectRef object) -> SPErr {
        auto o = record("ReleaseObject", object);
        if (o.code)
            return o.code;
        if (!host().ledger().remove("drawbot object", object))
            return kSPBadParameterError;
        delete reinterpret_cast<int*>(object);
        return kSPNoError;
    };

    HOSTSIM_FILL_STUBS(s.surface, DRAWBOT_SURFACE_SUITE_FUNCTIONS);
    s.surface.PushStateStack = [](DRAWBOT_SurfaceRef sf) -> SPErr { return record("PushStateStack", sf).code; };
    s.surface.PopStateStack = [](DRAWBOT_SurfaceRef sf) -> SPErr { return record("PopStateStack", sf).code; };
    s.surface.PaintRect = [](DRAWBOT_SurfaceRef sf, const DRAWBOT_ColorRGBA* c, const DRAWBOT_RectF32* r) -> SPErr {
        return record("PaintRect", sf, *c, *r).code;
    };
    s.surface.FillPath = [](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_PathRef p, DRAWBOT_FillType t) -> SPErr {
        return record("FillPath", sf, b, p, t).code;
    };
    s.surface.StrokePath = [](DRAWBOT_SurfaceRef sf, DRAWBOT_PenRef pen, DRAWBOT_PathRef p) -> SPErr {
        return record("StrokePath", sf, pen, p).code;
    };
    s.surface.Transform = [](DRAWBOT_SurfaceRef sf, const DRAWBOT_MatrixF32* m) -> SPErr {
        return record("Transform", sf, m->mat[0][0], m->mat[0][1], m->mat[1][0], m->mat[1][1], m->mat[2][0],
                      m->mat[2][1])
            .code;
    };
    s.surface.DrawString = [](DRAWBOT_SurfaceRef sf, DRAWBOT_BrushRef b, DRAWBOT_FontRef f,
                              const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin,
                              DRAWBOT_TextAlignment align, DRAWBOT_TextTruncation trunc, float width) -> SPErr {
        return record("DrawString", sf, b, f, text, *origin, align, trunc, width).code;
    };
    s.surface.DrawImage = [](DRAWBOT_SurfaceRef sf, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                             float alpha) -> SPErr { return record("DrawImage", sf, image, *origin, alpha).code; };
    s.surface.SetAntiAliasPolicy = [](DRAWBOT_SurfaceRef sf, DRAWBOT_AntiAliasPolicy p) -> SPErr {
        return record("SetAntiAliasPolicy", sf, p).code;
    };
    s.surface.Flush = [](DRAWBOT_SurfaceRef sf) -> SPErr { return record("Flush", sf).code; };
    s.surface.GetTransformToScreenScale = [](DRAWBOT_SurfaceRef sf, float* scale) -> SPErr {
        return answer(
            record("GetTransformToScreenScale", sf), scale, [] { return 1.0f; }, kSPBadParameterError);
    };

    HOSTSIM_FILL_STUBS(s.path, DRAWBOT_PATH_SUITE1_FUNCTIONS);
    s.path.MoveTo = [](DRAWBOT_PathRef p, float x, float y) -> SPErr { return record("MoveTo", p, x, y).code; };
    s.path.LineTo = [](DRAWBOT_PathRef p, float x, float y) -> SPErr { return record("LineTo", p, x, y).code; };
    s.path.BezierTo = [](DRAWBOT_PathRef p, const DRAWBOT_PointF32* a, const DRAWBOT_PointF32* b,
                         const DRAWBOT_PointF32* c) -> SPErr { return record("BezierTo", p, *a, *b, *c).code; };
    s.path.AddRect = [](DRAWBOT_PathRef p, const DRAWBOT_RectF32* r) -> SPErr { return record("AddRect", p, *r).code; };
    s.path.AddArc = [](DRAWBOT_PathRef p, const DRAWBOT_PointF32* c, float radius, float start, float sweep) -> SPErr {
        return record("AddArc", p, *c, radius, start, sweep).code;
    };
    s.path.Close = [](DRAWBOT_PathRef p) -> SPErr { return record("Close", p).code; };
}

} // namespace hostsim
