// Smart PreRender and Smart Render on a thread of their own, with the layer checkouts and output world.
#include "HostInternals.h"
#include "SuiteCommon.h"

namespace hostsim {
namespace {
using namespace detail;

// Pre-render and render callbacks resolve the render in progress through the host's internals.
PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                     A_long step, A_u_long scale, PF_CheckoutResult* result)
{
    auto o = record("checkout_layer", ref, index, id, time, step, scale);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = tokenOf(ref)->instance;
    std::lock_guard lock(in.mutex);
    in.renderCheckoutFrames[id] = Project::layerFrame(*fx->layer, A_Time{time, scale});
    if (result) {
        *result = PF_CheckoutResult{};
        result->result_rect = req ? req->rect : PF_LRect{0, 0, fx->layer->width, fx->layer->height};
        result->max_result_rect = {0, 0, fx->layer->width, fx->layer->height};
        result->par = {1, 1};
        result->ref_width = fx->layer->width;
        result->ref_height = fx->layer->height;
    }
    return PF_Err_NONE;
}

PF_Err guidMixIn(PF_ProgPtr ref, A_u_long size, const void* buf)
{
    return record("GuidMixInPtr", ref, size, buf).code;
}

PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels)
{
    auto o = record("checkout_layer_pixels", ref, id);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = tokenOf(ref)->instance;
    A_long frame = 0;
    {
        std::lock_guard lock(in.mutex);
        auto found = in.renderCheckoutFrames.find(id);
        if (found == in.renderCheckoutFrames.end())
            return PF_Err_BAD_CALLBACK_PARAM;
        frame = found->second;
    }
    // The frame source runs without the host's lock held.
    const A_Time& fd = fx->layer->comp->frameDuration;
    auto world = renderLayerFrame(*fx->layer, A_Time{frame * fd.value, fd.scale}, fx->layer->depth);
    if (!world)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    *pixels = &world->layerDef();
    std::lock_guard lock(in.mutex);
    in.renderFrames.push_back(frame);
    host().ledger().add("layer pixels", reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
    in.renderCheckouts[id] = std::move(world);
    return PF_Err_NONE;
}

PF_Err checkinLayerPixels(PF_ProgPtr ref, A_long id)
{
    auto o = record("checkin_layer_pixels", ref, id);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    std::lock_guard lock(in.mutex);
    if (!in.renderCheckouts.erase(id))
        return PF_Err_BAD_CALLBACK_PARAM;
    host().ledger().remove("layer pixels", reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
    return PF_Err_NONE;
}

PF_Err checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output)
{
    auto o = record("checkout_output", ref);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = tokenOf(ref)->instance;
    std::lock_guard lock(in.mutex);
    if (!in.renderOutput)
        in.renderOutput = std::make_unique<World>(fx->layer->width, fx->layer->height, fx->layer->depth);
    *output = &in.renderOutput->layerDef();
    return PF_Err_NONE;
}

} // namespace

Host::RenderResult Host::smartRender(EffectInstance& fx, std::optional<A_Time> layerTime)
{
    RenderResult result;
    HostInternals& in = *internals_;
    {
        std::lock_guard lock(in.mutex);
        in.renderCheckouts.clear();
        in.renderCheckoutFrames.clear();
        in.renderFrames.clear();
        in.renderOutput.reset();
    }
    std::thread worker([&] {
        result.thread = std::this_thread::get_id();
        PF_PreRenderInput preInput{};
        preInput.output_request.rect = {0, 0, fx.layer->width, fx.layer->height};
        preInput.output_request.channel_mask = 0xF;
        preInput.bitdepth = static_cast<A_short>(fx.layer->depth == AEGP_WorldType_16       ? 16
                                                     : fx.layer->depth == AEGP_WorldType_32 ? 32
                                                                                            : 8);
        PF_PreRenderOutput preOutput{};
        PF_PreRenderCallbacks preCallbacks{checkoutLayer, guidMixIn};
        PF_PreRenderExtra pre{&preInput, &preOutput, &preCallbacks};
        result.preRenderErr = run(PF_Cmd_SMART_PRE_RENDER, &fx, nullptr, nullptr, &pre, layerTime);
        if (result.preRenderErr == PF_Err_NONE) {
            PF_SmartRenderInput input{};
            input.output_request = preInput.output_request;
            input.bitdepth = preInput.bitdepth;
            input.pre_render_data = preOutput.pre_render_data;
            PF_SmartRenderCallbacks callbacks{checkoutLayerPixels, checkinLayerPixels, checkoutOutput};
            PF_SmartRenderExtra render{&input, &callbacks};
            result.renderErr = run(PF_Cmd_SMART_RENDER, &fx, nullptr, nullptr, &render, layerTime);
        }
        if (preOutput.delete_pre_render_data_func && preOutput.pre_render_data)
            preOutput.delete_pre_render_data_func(preOutput.pre_render_data);
    });
    worker.join();
    std::lock_guard lock(in.mutex);
    result.output = std::move(in.renderOutput);
    result.checkedOutFrames = in.renderFrames;
    return result;
}

} // namespace hostsim
