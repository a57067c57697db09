// Rendering a layer frame through render options into a checked-out world, and reading that world.
// A world handle is its frame receipt's handle, so it is refused once the frame is checked in.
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

// The world lives inside its frame receipt, so this looks the handle up among receipts and returns
// null for any handle that is unknown or already checked in.
World* world(AEGP_WorldH h)
{
    FrameReceipt* receipt = in().receipts.find(h);
    return receipt ? receipt->world.get() : nullptr;
}

// Answers one property of a checked-out world.
template <class T, class Read>
A_Err worldAnswer(const CallLog::Outcome& o, AEGP_WorldH h, T* out, Read&& read)
{
    World* w = world(h);
    // The reader dereferences w, which is null for a bad handle; w is passed to answerAbout
    // alongside the reader.
    return answerAbout(o, w, out, [&] { return read(*w); });
}

} // namespace

// Maps the layer time to a frame number, builds a world of the layer's size, and lets the layer's
// frame source fill it. It returns null when the time has no frame or the source throws, and the
// caller turns that null into A_Err_GENERIC.
std::unique_ptr<World> renderLayerFrame(Layer& layer, const A_Time& layerTime, AEGP_WorldType type)
{
    const std::optional<A_long> frameNumber = Project::layerFrame(layer, layerTime);
    if (!frameNumber) {
        std::fprintf(stderr, "hostsim: layer %s has no frame at %d/%u (zero frame duration or time scale?)\n",
                     layer.name.c_str(), layerTime.value, layerTime.scale);
        return nullptr;
    }
    // AEGP_WorldType_NONE means the layer's own depth; any other type is used as given.
    auto frame = std::make_unique<World>(layer.width, layer.height, type == AEGP_WorldType_NONE ? layer.depth : type);
    try {
        // A layer with no frame source still yields a world of the right size and depth, with
        // whatever contents World's constructor leaves.
        if (layer.frames)
            layer.frames(*frameNumber, *frame);
    } catch (const std::exception& e) {
        // Nothing may unwind into the plug-in: the render fails with an error code instead.
        std::fprintf(stderr, "hostsim: the frame source of layer %s failed: %s\n", layer.name.c_str(), e.what());
        return nullptr;
    }
    return frame;
}

void installRenderSuites(HostSuites& s)
{
    // New options start at the layer's current time. The time, type and downsample fields not
    // named here take RenderOptions' defaults until a setter changes them.
    s.layerRenderOptions.AEGP_NewFromLayer =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_LayerH l, AEGP_LayerRenderOptionsH* out) -> A_Err {
            auto o = record("AEGP_NewFromLayer", pid, l, out);
            Layer* layer = host().project().layerOf(l);
            // The lambda dereferences layer, which is null for an unknown layer handle; layer is
            // passed to answerAbout with it.
            return answerAbout(o, layer, out, [&] {
                return in().renderOptions.add<AEGP_LayerRenderOptionsH>(
                    host().ledger(), RenderOptions{layer, Project::layerCurrentTime(*layer)});
            });
        });
    // The remove call fails for an unknown or already disposed handle, so a second dispose of the
    // same options returns A_Err_PARAMETER.
    s.layerRenderOptions.AEGP_Dispose = guard<AegpCodes>([](AEGP_LayerRenderOptionsH h) -> A_Err {
        auto o = record("AEGP_Dispose", h);
        if (o.code)
            return o.code;
        return in().renderOptions.remove(host().ledger(), h) ? A_Err_NONE : A_Err_PARAMETER;
    });
    // The time is stored as given, with no conversion. Rendering later passes it to
    // renderLayerFrame as layer time.
    s.layerRenderOptions.AEGP_SetTime = guard<AegpCodes>([](AEGP_LayerRenderOptionsH h, A_Time t) -> A_Err {
        auto o = record("AEGP_SetTime", h, t);
        if (o.code)
            return o.code;
        RenderOptions* options = in().renderOptions.find(h);
        if (!options)
            return A_Err_PARAMETER;
        options->time = t;
        return A_Err_NONE;
    });
    s.layerRenderOptions.AEGP_SetDownsampleFactor =
        guard<AegpCodes>([](AEGP_LayerRenderOptionsH h, A_short x, A_short y) -> A_Err {
            auto o = record("AEGP_SetDownsampleFactor", h, x, y);
            if (o.code)
                return o.code;
            RenderOptions* options = in().renderOptions.find(h);
            if (!options)
                return A_Err_PARAMETER;
            options->downsampleX = x;
            options->downsampleY = y;
            return A_Err_NONE;
        });

    // This is the only place receipts are created. The rendered world moves into the receipt,
    // which owns it until AEGP_CheckinFrame.
    s.render.AEGP_RenderAndCheckoutLayerFrame =
        guard<AegpCodes>([](AEGP_LayerRenderOptionsH h, AEGP_RenderCancelFunc cancel, void* refcon,
                            AEGP_FrameReceiptH* receipt) -> A_Err {
            auto o = record("AEGP_RenderAndCheckoutLayerFrame", h, reinterpret_cast<void*>(cancel), refcon, receipt);
            if (o.code)
                return o.code;
            RenderOptions* options = in().renderOptions.find(h);
            if (!options || !receipt)
                return A_Err_PARAMETER;
            // When the recorded outcome asks for a null answer, the plug-in sees success with a
            // null receipt, and nothing is rendered or registered.
            if (o.nullOut) {
                *receipt = nullptr;
                return A_Err_NONE;
            }
            auto frame = renderLayerFrame(*options->layer, options->time, options->type);
            // A failed render registers no receipt, so there is nothing for the plug-in to check
            // in.
            if (!frame)
                return A_Err_GENERIC;
            *receipt = in().receipts.add<AEGP_FrameReceiptH>(host().ledger(), FrameReceipt{std::move(frame)});
            // The result is noted only after registration, so the log shows the receipt handle the
            // plug-in actually got.
            host().log().noteResult(o, toText(*receipt));
            return A_Err_NONE;
        });
    // Removing the receipt destroys its world. Every world handle taken from it then fails in the
    // world getters below, and checking in twice returns A_Err_PARAMETER.
    s.render.AEGP_CheckinFrame = guard<AegpCodes>([](AEGP_FrameReceiptH h) -> A_Err {
        auto o = record("AEGP_CheckinFrame", h);
        if (o.code)
            return o.code;
        return in().receipts.remove(host().ledger(), h) ? A_Err_NONE : A_Err_PARAMETER;
    });
    // The receipt's existence is checked only when record set no code, so a recorded outcome
    // passes straight to answer.
    s.render.AEGP_GetReceiptWorld = guard<AegpCodes>([](AEGP_FrameReceiptH h, AEGP_WorldH* w) -> A_Err {
        auto o = record("AEGP_GetReceiptWorld", h, w);
        if (!o.code && !in().receipts.find(h))
            return A_Err_PARAMETER;
        // The world handle is the receipt handle cast, so it needs no registration or disposal of
        // its own.
        return answer(o, w, [&] { return reinterpret_cast<AEGP_WorldH>(h); });
    });

    s.world.AEGP_GetType = guard<AegpCodes>([](AEGP_WorldH h, AEGP_WorldType* t) -> A_Err {
        return worldAnswer(record("AEGP_GetType", h, t), h, t, [](World& w) { return w.type(); });
    });
    // Both out pointers are checked before either is written, so a failure leaves the caller's
    // width and height untouched.
    s.world.AEGP_GetSize = guard<AegpCodes>([](AEGP_WorldH h, A_long* w, A_long* hh) -> A_Err {
        auto o = record("AEGP_GetSize", h, w, hh);
        if (o.code)
            return o.code;
        World* found = world(h);
        if (!found || !w || !hh)
            return A_Err_PARAMETER;
        *w = found->width();
        *hh = found->height();
        return A_Err_NONE;
    });
    s.world.AEGP_GetRowBytes = guard<AegpCodes>([](AEGP_WorldH h, A_u_long* rb) -> A_Err {
        return worldAnswer(record("AEGP_GetRowBytes", h, rb), h, rb,
                           [](World& w) { return static_cast<A_u_long>(w.rowBytes()); });
    });
    // A world of another depth gives a null pointer from the reader rather than an error. A
    // plug-in must match the getter to the depth that AEGP_GetType reports; the same holds for the
    // 16- and 32-bit getters below.
    s.world.AEGP_GetBaseAddr8 = guard<AegpCodes>([](AEGP_WorldH h, PF_Pixel8** p) -> A_Err {
        return worldAnswer(record("AEGP_GetBaseAddr8", h, p), h, p, [](World& w) {
            return w.type() == AEGP_WorldType_8 ? static_cast<PF_Pixel8*>(w.data()) : nullptr;
        });
    });
    s.world.AEGP_GetBaseAddr16 = guard<AegpCodes>([](AEGP_WorldH h, PF_Pixel16** p) -> A_Err {
        return worldAnswer(record("AEGP_GetBaseAddr16", h, p), h, p, [](World& w) {
            return w.type() == AEGP_WorldType_16 ? static_cast<PF_Pixel16*>(w.data()) : nullptr;
        });
    });
    s.world.AEGP_GetBaseAddr32 = guard<AegpCodes>([](AEGP_WorldH h, PF_PixelFloat** p) -> A_Err {
        return worldAnswer(record("AEGP_GetBaseAddr32", h, p), h, p, [](World& w) {
            return w.type() == AEGP_WorldType_32 ? static_cast<PF_PixelFloat*>(w.data()) : nullptr;
        });
    });
}

} // namespace hostsim
