// Rendering a layer frame through render options into a checked-out world, and reading that world.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstdio>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}
RenderOptions* options(AEGP_LayerRenderOptionsH h)
{
    return reinterpret_cast<RenderOptions*>(h);
}
World* world(AEGP_WorldH h)
{
    return reinterpret_cast<World*>(h);
}

} // namespace

std::unique_ptr<World> renderLayerFrame(Layer& layer, const A_Time& layerTime, AEGP_WorldType type)
{
    auto frame = std::make_unique<World>(layer.width, layer.height, type == AEGP_WorldType_NONE ? layer.depth : type);
    try {
        if (layer.frames)
            layer.frames(Project::layerFrame(layer, layerTime), *frame);
    } catch (const std::exception& e) {
        // Nothing may unwind into the plug-in: the render fails with an error code instead.
        std::fprintf(stderr, "hostsim: the frame source of layer %s failed: %s\n", layer.name.c_str(), e.what());
        return nullptr;
    }
    return frame;
}

void installRenderSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.layerRenderOptions, AEGP_LAYER_RENDER_OPTIONS_SUITE2_FUNCTIONS);
    s.layerRenderOptions.AEGP_NewFromLayer = [](AEGP_PluginID pid, AEGP_LayerH l,
                                                AEGP_LayerRenderOptionsH* out) -> A_Err {
        return answer(record("AEGP_NewFromLayer", pid, l, out), out, [&] {
            Layer* layer = reinterpret_cast<Layer*>(l);
            RenderOptions created{layer, Project::layerCurrentTime(*layer)};
            return reinterpret_cast<AEGP_LayerRenderOptionsH>(
                &in().keep(in().renderOptions, "render options", created));
        });
    };
    s.layerRenderOptions.AEGP_Dispose = [](AEGP_LayerRenderOptionsH h) -> A_Err {
        auto o = record("AEGP_Dispose", h);
        if (o.code)
            return o.code;
        return in().drop(in().renderOptions, "render options", h) ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.layerRenderOptions.AEGP_SetTime = [](AEGP_LayerRenderOptionsH h, A_Time t) -> A_Err {
        auto o = record("AEGP_SetTime", h, t);
        if (o.code)
            return o.code;
        options(h)->time = t;
        return A_Err_NONE;
    };
    s.layerRenderOptions.AEGP_GetTime = [](AEGP_LayerRenderOptionsH h, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetTime", h, t), t, [&] { return options(h)->time; });
    };
    s.layerRenderOptions.AEGP_SetWorldType = [](AEGP_LayerRenderOptionsH h, AEGP_WorldType type) -> A_Err {
        auto o = record("AEGP_SetWorldType", h, type);
        if (o.code)
            return o.code;
        options(h)->type = type;
        return A_Err_NONE;
    };
    s.layerRenderOptions.AEGP_SetDownsampleFactor = [](AEGP_LayerRenderOptionsH h, A_short x, A_short y) -> A_Err {
        auto o = record("AEGP_SetDownsampleFactor", h, x, y);
        if (o.code)
            return o.code;
        options(h)->downsampleX = x;
        options(h)->downsampleY = y;
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.render, AEGP_RENDER_SUITE5_FUNCTIONS);
    s.render.AEGP_RenderAndCheckoutLayerFrame = [](AEGP_LayerRenderOptionsH h, AEGP_RenderCancelFunc cancel,
                                                   AEGP_CancelRefcon refcon, AEGP_FrameReceiptH* receipt) -> A_Err {
        auto o = record("AEGP_RenderAndCheckoutLayerFrame", h, reinterpret_cast<void*>(cancel), refcon, receipt);
        if (o.code)
            return o.code;
        if (o.nullOut) {
            *receipt = nullptr;
            return A_Err_NONE;
        }
        RenderOptions* opts = options(h);
        auto frame = renderLayerFrame(*opts->layer, opts->time, opts->type);
        if (!frame)
            return A_Err_GENERIC;
        *receipt = reinterpret_cast<AEGP_FrameReceiptH>(
            &in().keep(in().receipts, "frame receipt", FrameReceipt{std::move(frame)}));
        return A_Err_NONE;
    };
    s.render.AEGP_CheckinFrame = [](AEGP_FrameReceiptH h) -> A_Err {
        auto o = record("AEGP_CheckinFrame", h);
        if (o.code)
            return o.code;
        return in().drop(in().receipts, "frame receipt", h) ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.render.AEGP_GetReceiptWorld = [](AEGP_FrameReceiptH h, AEGP_WorldH* w) -> A_Err {
        return answer(record("AEGP_GetReceiptWorld", h, w), w,
                      [&] { return reinterpret_cast<AEGP_WorldH>(reinterpret_cast<FrameReceipt*>(h)->world.get()); });
    };

    HOSTSIM_FILL_STUBS(s.world, AEGP_WORLD_SUITE3_FUNCTIONS);
    s.world.AEGP_GetType = [](AEGP_WorldH h, AEGP_WorldType* t) -> A_Err {
        return answer(record("AEGP_GetType", h, t), t, [&] { return world(h)->type(); });
    };
    s.world.AEGP_GetSize = [](AEGP_WorldH h, A_long* w, A_long* hh) -> A_Err {
        auto o = record("AEGP_GetSize", h, w, hh);
        if (o.code)
            return o.code;
        *w = world(h)->width();
        *hh = world(h)->height();
        return A_Err_NONE;
    };
    s.world.AEGP_GetRowBytes = [](AEGP_WorldH h, A_u_long* rb) -> A_Err {
        return answer(record("AEGP_GetRowBytes", h, rb), rb,
                      [&] { return static_cast<A_u_long>(world(h)->rowBytes()); });
    };
    s.world.AEGP_GetBaseAddr8 = [](AEGP_WorldH h, PF_Pixel8** p) -> A_Err {
        return answer(record("AEGP_GetBaseAddr8", h, p), p, [&] {
            return world(h)->type() == AEGP_WorldType_8 ? static_cast<PF_Pixel8*>(world(h)->data()) : nullptr;
        });
    };
    s.world.AEGP_GetBaseAddr16 = [](AEGP_WorldH h, PF_Pixel16** p) -> A_Err {
        return answer(record("AEGP_GetBaseAddr16", h, p), p, [&] {
            return world(h)->type() == AEGP_WorldType_16 ? static_cast<PF_Pixel16*>(world(h)->data()) : nullptr;
        });
    };
    s.world.AEGP_GetBaseAddr32 = [](AEGP_WorldH h, PF_PixelFloat** p) -> A_Err {
        return answer(record("AEGP_GetBaseAddr32", h, p), p, [&] {
            return world(h)->type() == AEGP_WorldType_32 ? static_cast<PF_PixelFloat*>(world(h)->data()) : nullptr;
        });
    };
}

} // namespace hostsim
