// The Drawbot context of a draw event and the objects made by its supplier.
#include "ae/Draw.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <cstdio>

namespace ae {
namespace {

// Gets the Drawbot surface and supplier of a draw event and makes the supplier's objects, each
// tied to a caller's lifetime. `draw` reads the drawing reference from the event's context, then
// the surface and supplier from that reference, and returns them as a DrawContext whose surface is
// flushed when the lifetime ends. Brushes, pens, paths, images and fonts all go through
// makeObject, which releases them with the supplier's ReleaseObject at the end of their lifetime.
// Host out-values sit in a NativeScope that lasts only for one create call, and a null handle from
// the host raises a null-reference error naming the call.
template <class Ref>
Ref requiredHandle(Ref handle, const char* call)
{
    if (!handle) {
        throw utils::NullReferenceException(std::string(call) + " gave no handle.");
    }
    return handle;
}

std::string addressText(const void* handle)
{
    char text[32];
    // snprintf never writes past the 32 bytes, so a longer address text would be cut rather than
    // overflow.
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

// Makes one object with `create` (which fills its out-value) and releases it with ReleaseObject.
template <class Create>
utils::Allocated<DRAWBOT_ObjectRef> makeObject(const DRAWBOT_SupplierSuite1& suite, const char* call, Create create,
                                               const utils::Lifetime& lifetime)
{
    // The release callback copies this pointer, because it may run after this function has
    // returned; the suite object must outlive `lifetime`.
    const DRAWBOT_SupplierSuite1* table = &suite;
    return lifetime.allocate(
        [&] {
            NativeScope scratch;
            auto* out = scratch.allocate<DRAWBOT_ObjectRef>();
            // The host's code is checked before the out-value is read, so a failing call never
            // reaches the null check.
            checkSPErr(create(scratch, out));
            return requiredHandle(*out, call);
        },
        [table](DRAWBOT_ObjectRef object) { checkSPErr(AE_SUITE_CALL(*table, ReleaseObject)(object)); });
}

DRAWBOT_ColorRGBA* colorIn(NativeScope& scratch, const utils::RGBA& color)
{
    // The converted color lives in `scratch`, so its pointer is valid only during the one create
    // call that uses it.
    auto* converted = scratch.allocate<DRAWBOT_ColorRGBA>();
    *converted = toDrawBotColor(color);
    return converted;
}

} // namespace

std::int32_t DrawContext::hashCode() const
{
    // Hashes the addresses of surface and supplier, combined in that order, so contexts holding
    // the same two pointers hash alike.
    return utils::hashStep(utils::longHashCode(reinterpret_cast<std::intptr_t>(surface)),
                           utils::longHashCode(reinterpret_cast<std::intptr_t>(supplier)));
}

std::string DrawContext::toString() const
{
    return utils::RecordText("DrawContext")
        .field("surface", addressText(surface))
        .field("supplier", addressText(supplier))
        .str();
}

utils::Allocated<DrawContext> draw(const SuitesProvider& suites, const PF_EventExtra& extra,
                                   const utils::Lifetime& lifetime)
{
    const PF_EffectCustomUISuite2& customUI = suites.pfEffectCustomUISuite2();
    const DRAWBOT_DrawbotSuite1& drawbot = suites.drawbotDrawbotSuite1();
    // Kept as a pointer so the flush callback can copy it and still use it when the lifetime ends.
    const DRAWBOT_SurfaceSuite1Struct* surfaceSuite = &suites.drawbotSurfaceSuite2();
    return lifetime.allocate(
        [&] {
            NativeScope scratch;
            auto* reference = scratch.allocate<DRAWBOT_DrawRef>();
            // The surface and supplier are both read from this reference, so it is null-checked
            // before either call.
            checkSPErr(AE_SUITE_CALL(customUI, PF_GetDrawingReference)(extra.contextH, reference));
            requiredHandle(*reference, "PF_GetDrawingReference");
            auto* surface = scratch.allocate<DRAWBOT_SurfaceRef>();
            checkSPErr(AE_SUITE_CALL(drawbot, GetSurface)(*reference, surface));
            requiredHandle(*surface, "GetSurface");
            auto* supplier = scratch.allocate<DRAWBOT_SupplierRef>();
            checkSPErr(AE_SUITE_CALL(drawbot, GetSupplier)(*reference, supplier));
            requiredHandle(*supplier, "GetSupplier");
            return DrawContext{*surface, *supplier};
        },
        [surfaceSuite](const DrawContext& context) {
            // Runs when `lifetime` ends; a failing flush raises its host error during that
            // disposal.
            checkSPErr(AE_SUITE_CALL(*surfaceSuite, Flush)(context.surface));
        });
}

utils::Allocated<DRAWBOT_BrushRef> getBrush(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                            const utils::RGBA& color, const utils::Lifetime& lifetime)
{
    // The suite function is looked up once, before any object is made.
    const auto create = AE_SUITE_CALL(suite, NewBrush);
    return makeObject(
        suite, "NewBrush",
        [&](NativeScope& scratch, DRAWBOT_ObjectRef* out) { return create(supplier, colorIn(scratch, color), out); },
        lifetime);
}

utils::Allocated<DRAWBOT_PenRef> getPen(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                        const utils::RGBA& color, float width, const utils::Lifetime& lifetime)
{
    const auto create = AE_SUITE_CALL(suite, NewPen);
    return makeObject(
        suite, "NewPen",
        [&](NativeScope& scratch, DRAWBOT_ObjectRef* out) {
            return create(supplier, colorIn(scratch, color), width, out);
        },
        lifetime);
}

utils::Allocated<DRAWBOT_PathRef> getPath(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                          const utils::Lifetime& lifetime)
{
    const auto create = AE_SUITE_CALL(suite, NewPath);
    return makeObject(
        suite, "NewPath", [&](NativeScope&, DRAWBOT_ObjectRef* out) { return create(supplier, out); }, lifetime);
}

utils::Allocated<DRAWBOT_ImageRef> getImageFromBuffer(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                                      const void* pixels, std::int32_t width, std::int32_t height,
                                                      const utils::Lifetime& lifetime)
{
    // The row stride is width * 4 bytes, so the bound keeps that product within int32. The largest
    // allowed width is 536870911, which gives a stride of 2147483644.
    if (width < 0 || height < 0 || width > INT32_MAX / 4) {
        throw utils::IllegalArgumentException("Image size " + std::to_string(width) + " x " + std::to_string(height) +
                                              " needs 0 <= width <= INT32_MAX / 4 and height >= 0.");
    }
    const auto create = AE_SUITE_CALL(suite, NewImageFromBuffer);
    return makeObject(
        suite, "NewImageFromBuffer",
        [&](NativeScope&, DRAWBOT_ObjectRef* out) {
            // `pixels` must hold `height` rows of `width * 4` bytes in premultiplied 32-bit BGRA,
            // because the stride passed here assumes no padding.
            return create(supplier, width, height, width * 4, kDRAWBOT_PixelLayout_32BGRA_Premul, pixels, out);
        },
        lifetime);
}

utils::Allocated<DRAWBOT_FontRef> getDefaultFont(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                                 float size, const utils::Lifetime& lifetime)
{
    const auto create = AE_SUITE_CALL(suite, NewDefaultFont);
    return makeObject(
        suite, "NewDefaultFont", [&](NativeScope&, DRAWBOT_ObjectRef* out) { return create(supplier, size, out); },
        lifetime);
}

DRAWBOT_PointF32* drawBotPoint(NativeScope& scratch, float x, float y)
{
    // No host call is made here; the point is valid only until `scratch` ends.
    auto* point = scratch.allocate<DRAWBOT_PointF32>();
    point->x = x;
    point->y = y;
    return point;
}

} // namespace ae
