// Custom-UI drawing: the Drawbot context of one draw event and the Drawbot objects drawn with, each
// tied to a lifetime. At termination objects go first (newest first), then the surface is flushed,
// then the suites the context read are released.
#pragma once

#include "ae/NativeScope.h"
#include "ae/SuitesProvider.h"

#include "hostsdk/Drawbot.h"
#include "utils/HashCode.h"
#include "utils/Lifetime.h"
#include "utils/RGBA.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ae {

// The surface and supplier of one draw event; both belong to the host and are never released.
struct DrawContext {
    DRAWBOT_SurfaceRef surface;
    DRAWBOT_SupplierRef supplier;

    friend bool operator==(const DrawContext&, const DrawContext&) = default;
    std::int32_t hashCode() const;
    // "DrawContext(surface=0x..., supplier=0x...)".
    std::string toString() const;
};

// Opens the event's context at once and flushes its surface when the lifetime terminates. Reads the
// custom-UI, Drawbot and surface suites from `suites` first, so all three are released after the
// flush; `suites` must be built on the same lifetime.
utils::Allocated<DrawContext> draw(const SuitesProvider& suites, const PF_EventExtra& extra,
                                   const utils::Lifetime& lifetime);

// Drawbot objects made by the supplier suite and released through it with the lifetime.
utils::Allocated<DRAWBOT_BrushRef> getBrush(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                            const utils::RGBA& color, const utils::Lifetime& lifetime);
utils::Allocated<DRAWBOT_PenRef> getPen(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                        const utils::RGBA& color, float width, const utils::Lifetime& lifetime);
utils::Allocated<DRAWBOT_PathRef> getPath(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                          const utils::Lifetime& lifetime);
// `pixels`: 8-bit premultiplied blue, green, red, alpha; rows of exactly width × 4 bytes.
utils::Allocated<DRAWBOT_ImageRef> getImageFromBuffer(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                                      const void* pixels, std::int32_t width, std::int32_t height,
                                                      const utils::Lifetime& lifetime);
utils::Allocated<DRAWBOT_FontRef> getDefaultFont(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier,
                                                 float size, const utils::Lifetime& lifetime);

// The components as they are: no clamping, no scaling.
constexpr DRAWBOT_ColorRGBA toDrawBotColor(const utils::RGBA& color)
{
    return DRAWBOT_ColorRGBA{color.r, color.g, color.b, color.a};
}

// A point placed in the caller's scratch memory, valid as long as that memory.
DRAWBOT_PointF32* drawBotPoint(NativeScope& scratch, float x, float y);

} // namespace ae

template <>
struct std::hash<ae::DrawContext> : utils::HashCodeHasher {};
