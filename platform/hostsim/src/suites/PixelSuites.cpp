// Effect worlds made by the effect, copies between worlds, fills and per-pixel iteration.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace hostsim {
namespace {
using namespace detail;

// Implements effect-world allocation, pixel-format queries, rectangle copy, behind-mode
// compositing, 8-bit pixel iteration and four colour callbacks over PF_EffectWorld data. A world's
// depth is read from its float and deep flags. copy moves raw rows by pixel byte size, while
// composite_rect dispatches on depth to typed pixel code, and both refuse worlds whose pixel sizes
// differ. Worlds made by new_world are held in the internals' map, keyed by their data pointer,
// and counted in the ledger under the internals' mutex. dispose_world erases that entry and sets
// the caller's data pointer to null. The colour callbacks work on 8-bit pixels only.
HostInternals& in()
{
    return host().internals();
}

// The float flag takes precedence over the deep flag when both are set; when neither is set the
// world is 8-bit.
AEGP_WorldType depthOf(const PF_EffectWorld& world)
{
    if (world.world_flags & PF_WorldFlag_FLOAT)
        return AEGP_WorldType_32;
    return (world.world_flags & PF_WorldFlag_DEEP) ? AEGP_WorldType_16 : AEGP_WorldType_8;
}

// Gives the bytes per pixel for the world's depth. It is used to check that two worlds match and
// to offset columns in copy.
A_long pixelBytes(const PF_EffectWorld& world)
{
    switch (depthOf(world)) {
    case AEGP_WorldType_32:
        return sizeof(PF_PixelFloat);
    case AEGP_WorldType_16:
        return sizeof(PF_Pixel16);
    default:
        return sizeof(PF_Pixel8);
    }
}

// Hue, lightness and saturation of an 8-bit pixel, each on a 0..255 scale.
struct Hls {
    A_long hue, lightness, saturation;
};

// Works on integer channels 0..255. Lightness is the rounded mean of the largest and smallest
// channel, and a grey pixel (max equals min) gets a hue and saturation of zero.
Hls toHls(const PF_Pixel& p)
{
    const int maxC = std::max({p.red, p.green, p.blue}), minC = std::min({p.red, p.green, p.blue});
    // Example for pure red (255, 0, 0): max is 255 and min is 0, so lightness is (255 + 0 + 1) / 2
    // = 128.
    const int lightness = (maxC + minC + 1) / 2;
    if (maxC == minC)
        return Hls{0, lightness, 0};
    const double d = maxC - minC;
    // Above the midpoint, saturation divides by the distance from white (510 - max - min) instead
    // of by the sum. For pure red, lightness 128 is above 127, so saturation is 255 / (510 - 255)
    // = 1, which scales to 255.
    const double saturation = lightness <= 127 ? d / (maxC + minC) : d / (510 - maxC - minC);
    // Hue is measured in sixths of the colour wheel: near 0 for red, near 2 for green and near 4
    // for blue. A negative value wraps by adding 6.
    double hue = maxC == p.red ? (p.green - p.blue) / d
        : maxC == p.green      ? 2 + (p.blue - p.red) / d
                               : 4 + (p.red - p.green) / d;
    hue = hue < 0 ? hue + 6 : hue;
    // Example for pure green: hue is 2 + (0 - 0) / 255 = 2, and 2 / 6 * 255 rounds to 85.
    return Hls{static_cast<A_long>(std::lround(hue / 6 * 255)) & 255, lightness,
               static_cast<A_long>(std::lround(saturation * 255))};
}

// The whole-world rectangle, used whenever the caller passes no rectangle.
PF_Rect whole(const PF_EffectWorld& world)
{
    return PF_Rect{0, 0, world.width, world.height};
}

// Whether a rectangle lies within a world (so a copy reads and writes only its pixels).
bool inside(const PF_Rect& r, const PF_EffectWorld& world)
{
    // Right and bottom are exclusive edges, so an empty rectangle with left equal to right is
    // accepted.
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= world.width &&
        r.bottom <= world.height;
}

// Runs `pixel` over the area of `src` (the whole world when null), writing into `dst` at the same place.
template <class Pixel, class Func>
PF_Err iterate(PF_InData* in, PF_EffectWorld* src, const PF_Rect* area, void* refcon, Func pixel, PF_EffectWorld* dst)
{
    if (!src || !dst || !pixel)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The rectangle is clamped at zero and to the smaller of the two worlds on each axis, so any
    // part outside either world is silently skipped.
    const PF_Rect r = area ? *area : whole(*src);
    for (A_long y = std::max<A_long>(r.top, 0); y < std::min(r.bottom, std::min(src->height, dst->height)); ++y) {
        auto* from =
            reinterpret_cast<Pixel*>(static_cast<char*>(src->data) + static_cast<std::ptrdiff_t>(y) * src->rowbytes);
        auto* to =
            reinterpret_cast<Pixel*>(static_cast<char*>(dst->data) + static_cast<std::ptrdiff_t>(y) * dst->rowbytes);
        for (A_long x = std::max<A_long>(r.left, 0); x < std::min(r.right, std::min(src->width, dst->width)); ++x)
            if (PF_Err err = pixel(refcon, x, y, &from[x], &to[x]))
                return err;
        // The abort callback is polled once after each row. A yes ends the walk with
        // PF_Interrupt_CANCEL and leaves the earlier rows already written.
        if (in && in->inter.abort && in->inter.abort(in->effect_ref))
            return PF_Interrupt_CANCEL;
    }
    return PF_Err_NONE;
}

// The host's "behind" transfer mode: the source goes under what the destination holds. Worlds hold
// premultiplied colour (what an effect's drawing with anti-aliased edges leaves, and what it hands
// back unconverted): a = ad + as (1 - ad), colour = cd + cs (1 - ad); the source, alpha and colour,
// is scaled by opacity / 255 first. An opaque pixel is the same either way.
template <class Pixel>
void compositeBehind(const PF_EffectWorld& src, const PF_Rect& from, A_long opacity, PF_EffectWorld& dst, A_long x,
                     A_long y, double maxChannel)
{
    // Float channels keep the computed value as it is; integer channels are rounded and clamped to
    // 0..maxChannel.
    const auto channel = [&](double v) {
        if constexpr (std::is_floating_point_v<decltype(Pixel{}.alpha)>)
            return static_cast<decltype(Pixel{}.alpha)>(v);
        else
            return static_cast<decltype(Pixel{}.alpha)>(std::lround(std::clamp(v, 0.0, maxChannel)));
    };
    for (A_long row = from.top; row < from.bottom; ++row) {
        // Destination positions are offset by (x, y) minus the rectangle's corner. Rows and
        // columns that fall outside dst are skipped, so a composite that is partly off the
        // destination writes only the visible part.
        const A_long toY = y + row - from.top;
        if (toY < 0 || toY >= dst.height)
            continue;
        const auto* source = reinterpret_cast<const Pixel*>(static_cast<const char*>(src.data) +
                                                            static_cast<std::ptrdiff_t>(row) * src.rowbytes);
        auto* target =
            reinterpret_cast<Pixel*>(static_cast<char*>(dst.data) + static_cast<std::ptrdiff_t>(toY) * dst.rowbytes);
        for (A_long col = from.left; col < from.right; ++col) {
            const A_long toX = x + col - from.left;
            if (toX < 0 || toX >= dst.width)
                continue;
            const Pixel& s = source[col];
            Pixel& d = target[toX];
            // Example for an 8-bit pixel at opacity 255: a destination alpha of 0 gives ad = 0, so
            // a = as and each colour equals the source's. A destination alpha of 255 gives ad = 1,
            // so the destination is left as it was.
            const double k = opacity / 255.0, as = s.alpha / maxChannel * k, ad = d.alpha / maxChannel;
            const double a = ad + as * (1 - ad);
            const auto mix = [&](double cs, double cd) { return cd + cs * k * (1 - ad); };
            // The pixel is built in alpha, red, green, blue order, which is the member order of
            // the PF pixel types.
            d = Pixel{channel(a * maxChannel), channel(mix(s.red, d.red)), channel(mix(s.green, d.green)),
                      channel(mix(s.blue, d.blue))};
        }
    }
}

} // namespace

// Fills the world transform, world, colour callback and 8-bit iterate tables.
void installPixelSuites(HostSuites& s)
{
    s.worldTransform.composite_rect =
        guard<PfCodes>([](PF_ProgPtr ref, PF_Rect* srcRect, A_long opacity, PF_EffectWorld* src, A_long x, A_long y,
                          A_long field, A_long mode, PF_EffectWorld* dst) -> PF_Err {
            auto o = record("composite_rect", ref, srcRect, opacity, src, x, y, field, mode, dst);
            if (o.code)
                return o.code;
            // Only what the plug-in asks for is offered: the whole frame (field 0) and mode 1, behind.
            if (!src || !dst || pixelBytes(*src) != pixelBytes(*dst) || field != 0 || mode != 1 || opacity < 0 ||
                opacity > 255)
                return PF_Err_BAD_CALLBACK_PARAM;
            // A null source rectangle means the whole source. The rectangle must lie within the
            // source, while the destination position is clipped pixel by pixel.
            const PF_Rect from = srcRect ? *srcRect : whole(*src);
            if (!inside(from, *src))
                return PF_Err_BAD_CALLBACK_PARAM;
            // Each integer case passes its channel maximum so that alpha becomes a 0..1 fraction;
            // float worlds already use 1.0.
            switch (depthOf(*src)) {
            case AEGP_WorldType_32:
                compositeBehind<PF_PixelFloat>(*src, from, opacity, *dst, x, y, 1.0);
                break;
            case AEGP_WorldType_16:
                compositeBehind<PF_Pixel16>(*src, from, opacity, *dst, x, y, PF_MAX_CHAN16);
                break;
            default:
                compositeBehind<PF_Pixel8>(*src, from, opacity, *dst, x, y, 255);
            }
            return PF_Err_NONE;
        });
    s.pfWorld.new_world = guard<PfCodes>([](PF_ProgPtr ref, A_long width, A_long height, PF_Boolean clear,
                                            PF_PixelFormat format, PF_EffectWorld* world) -> PF_Err {
        auto o = record("new_world", ref, width, height, clear, format, world);
        if (o.code)
            return o.code;
        // A width or height of zero is allowed; negative sizes are refused.
        if (!world || width < 0 || height < 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        // Any format other than ARGB64 or ARGB128 makes an 8-bit world.
        const AEGP_WorldType type = format == PF_PixelFormat_ARGB64 ? AEGP_WorldType_16
            : format == PF_PixelFormat_ARGB128                      ? AEGP_WorldType_32
                                                                    : AEGP_WorldType_8;
        // A size that World reports it cannot hold is answered as out of memory before anything is
        // allocated.
        if (!World::fits(width, height, type))
            return PF_Err_OUT_OF_MEMORY;
        auto created = std::make_unique<World>(width, height, type);
        *world = created->layerDef();
        std::lock_guard lock(in().mutex);
        host().ledger().add("pf world", world->data);
        in().pfWorlds[world->data] = std::move(created);
        return PF_Err_NONE;
    });
    s.pfWorld.dispose_world = guard<PfCodes>([](PF_ProgPtr ref, PF_EffectWorld* world) -> PF_Err {
        auto o = record("dispose_world", ref, world);
        if (o.code)
            return o.code;
        std::lock_guard lock(in().mutex);
        // A null world is refused, and so is a data pointer new_world did not make, including one
        // already disposed and now null.
        if (!world || !in().pfWorlds.erase(world->data))
            return PF_Err_BAD_CALLBACK_PARAM;
        host().ledger().remove("pf world", world->data);
        world->data = nullptr;
        return PF_Err_NONE;
    });
    s.pfWorld.get_pixel_format = guard<PfCodes>([](const PF_EffectWorld* world, PF_PixelFormat* format) -> PF_Err {
        auto o = record("get_pixel_format", world, format);
        if (o.code)
            return o.code;
        if (!world || !format)
            return PF_Err_BAD_CALLBACK_PARAM;
        // A preset answer on the host overrides the format worked out from the world's flags.
        if (host().pixelFormatAnswer) {
            *format = *host().pixelFormatAnswer;
            return PF_Err_NONE;
        }
        const AEGP_WorldType type = depthOf(*world);
        *format = type == AEGP_WorldType_16 ? PF_PixelFormat_ARGB64
            : type == AEGP_WorldType_32     ? PF_PixelFormat_ARGB128
                                            : PF_PixelFormat_ARGB32;
        return PF_Err_NONE;
    });

    s.worldTransform.copy = guard<PfCodes>(
        [](PF_ProgPtr ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect) -> PF_Err {
            auto o = record("copy", ref, src, dst, srcRect, dstRect);
            if (o.code)
                return o.code;
            if (!src || !dst || pixelBytes(*src) != pixelBytes(*dst))
                return PF_Err_BAD_CALLBACK_PARAM;
            const PF_Rect from = srcRect ? *srcRect : whole(*src);
            const PF_Rect to = dstRect ? *dstRect : whole(*dst);
            if (!inside(from, *src) || !inside(to, *dst))
                return PF_Err_BAD_CALLBACK_PARAM;
            // The copied size is the smallest of both rectangles' sizes and the room left in each
            // world. There is no scaling, so a larger destination rectangle is only partly filled.
            const A_long w =
                std::min({from.right - from.left, to.right - to.left, src->width - from.left, dst->width - to.left});
            const A_long h =
                std::min({from.bottom - from.top, to.bottom - to.top, src->height - from.top, dst->height - to.top});
            const A_long px = pixelBytes(*src);
            // Rows are copied one at a time because the two worlds can have different row strides.
            for (A_long y = 0; y < h; ++y)
                std::memcpy(static_cast<char*>(dst->data) + static_cast<std::ptrdiff_t>(to.top + y) * dst->rowbytes +
                                to.left * px,
                            static_cast<const char*>(src->data) +
                                static_cast<std::ptrdiff_t>(from.top + y) * src->rowbytes + from.left * px,
                            static_cast<std::size_t>(std::max<A_long>(w, 0)) * px);
            return PF_Err_NONE;
        });

    s.colorCallbacks.Luminance = guard<PfCodes>([](PF_ProgPtr ref, PF_Pixel* p, A_long* value) -> PF_Err {
        auto o = record("Luminance", ref, p);
        // When a recorded error is present, the null pixel check is skipped and answer deals with
        // the call.
        if (!o.code && !p)
            return PF_Err_BAD_CALLBACK_PARAM;
        // The channel weights sum to 1, so 8-bit input gives 0..255; pure white gives 255.
        return answer(
            o, value,
            [&] { return static_cast<A_long>(std::lround(0.299 * p->red + 0.587 * p->green + 0.114 * p->blue)); },
            PF_Err_BAD_CALLBACK_PARAM);
    });
    s.colorCallbacks.Hue = guard<PfCodes>([](PF_ProgPtr ref, PF_Pixel* p, A_long* value) -> PF_Err {
        auto o = record("Hue", ref, p);
        if (!o.code && !p)
            return PF_Err_BAD_CALLBACK_PARAM;
        // Each of Hue, Lightness and Saturation runs the whole conversion again and keeps just one
        // field.
        return answer(
            o, value, [&] { return toHls(*p).hue; }, PF_Err_BAD_CALLBACK_PARAM);
    });
    s.colorCallbacks.Lightness = guard<PfCodes>([](PF_ProgPtr ref, PF_Pixel* p, A_long* value) -> PF_Err {
        auto o = record("Lightness", ref, p);
        if (!o.code && !p)
            return PF_Err_BAD_CALLBACK_PARAM;
        return answer(
            o, value, [&] { return toHls(*p).lightness; }, PF_Err_BAD_CALLBACK_PARAM);
    });
    s.colorCallbacks.Saturation = guard<PfCodes>([](PF_ProgPtr ref, PF_Pixel* p, A_long* value) -> PF_Err {
        auto o = record("Saturation", ref, p);
        if (!o.code && !p)
            return PF_Err_BAD_CALLBACK_PARAM;
        return answer(
            o, value, [&] { return toHls(*p).saturation; }, PF_Err_BAD_CALLBACK_PARAM);
    });

    s.iterate8.iterate =
        guard<PfCodes>([](PF_InData* in, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                          void* refcon, PF_IteratePixel8Func pixel, PF_EffectWorld* dst) -> PF_Err {
            auto o = record("iterate8", in, base, final, src, area, refcon, dst);
            // The pixel function receives the source and destination pixels at the same
            // coordinates.
            return o.code ? o.code : iterate<PF_Pixel8>(in, src, area, refcon, pixel, dst);
        });
}

} // namespace hostsim
