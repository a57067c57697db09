// Smart PreRender and Smart Render on a thread of their own, with the layer checkouts and output world.
// Each render keeps its state on its own thread, so several renders and main-thread commands can
// overlap, as they do in the host.
#include "HostInternals.h"
#include "SuiteCommon.h"

#include <map>

namespace hostsim {
namespace {
using namespace detail;

// Everything one render needs, kept on the rendering thread's stack and reached through
// currentRender.
struct RenderState {
    EffectInstance* fx = nullptr;
    std::map<A_long, A_long> checkoutFrames; // layer frame by checkout id
    std::map<A_long, std::unique_ptr<World>> checkouts; // pixels by checkout id
    std::unique_ptr<World> output;
    // Frames whose pixels were checked out, in checkout order, handed back in the result.
    std::vector<A_long> frames;
};

// The render running on this thread; the render callbacks answer only inside it.
thread_local RenderState* currentRender = nullptr;

// A callback is answered only when the calling thread is rendering and ref names that render's
// instance; a call from another thread or another effect gets nullptr.
RenderState* renderOf(PF_ProgPtr ref)
{
    RenderState* render = currentRender;
    return render && render->fx == host().internals().liveInstance(ref) ? render : nullptr;
}

PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                     A_long step, A_u_long scale, PF_CheckoutResult* result)
{
    auto o = record("checkout_layer", ref, index, id, time, step, scale);
    if (o.code)
        return o.code;
    RenderState* render = renderOf(ref);
    // A zero scale is rejected before the time is turned into a layer frame.
    if (!render || scale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const Layer& layer = *render->fx->layer;
    const std::optional<A_long> frame = Project::layerFrame(layer, A_Time{time, scale});
    if (!frame)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only the frame is remembered here; pixels are made when checkoutLayerPixels is called with
    // the same id, and a repeated id replaces the earlier frame.
    render->checkoutFrames[id] = *frame;
    if (result) {
        *result = PF_CheckoutResult{};
        // Without a request the result covers the whole layer.
        result->result_rect = req ? req->rect : PF_LRect{0, 0, layer.width, layer.height};
        result->max_result_rect = {0, 0, layer.width, layer.height};
    }
    return PF_Err_NONE;
}

PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels)
{
    auto o = record("checkout_layer_pixels", ref, id);
    if (o.code)
        return o.code;
    RenderState* render = renderOf(ref);
    if (!render || !pixels)
        return PF_Err_BAD_CALLBACK_PARAM;
    auto found = render->checkoutFrames.find(id);
    if (found == render->checkoutFrames.end())
        return PF_Err_BAD_CALLBACK_PARAM;
    Layer& layer = *render->fx->layer;
    const A_Time& fd = layer.comp->frameDuration;
    // The frame is turned back into a composition time: frame 12 with a frame duration of {1, 24}
    // gives {12, 24}.
    auto world = renderLayerFrame(layer, A_Time{found->second * fd.value, fd.scale}, layer.depth);
    if (!world)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    *pixels = &world->layerDef();
    render->frames.push_back(found->second);
    // The id itself is the ledger key, so pixels never checked in stay listed after the render.
    host().ledger().add("layer pixels", reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
    render->checkouts[id] = std::move(world);
    return PF_Err_NONE;
}

PF_Err checkinLayerPixels(PF_ProgPtr ref, A_long id)
{
    auto o = record("checkin_layer_pixels", ref, id);
    if (o.code)
        return o.code;
    RenderState* render = renderOf(ref);
    // erase returns 0 for an id that is not checked out, so a second check-in or an unknown id
    // gets a bad-parameter error.
    if (!render || !render->checkouts.erase(id))
        return PF_Err_BAD_CALLBACK_PARAM;
    host().ledger().remove("layer pixels", reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
    return PF_Err_NONE;
}

PF_Err checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output)
{
    auto o = record("checkout_output", ref);
    if (o.code)
        return o.code;
    RenderState* render = renderOf(ref);
    if (!render || !output)
        return PF_Err_BAD_CALLBACK_PARAM;
    const Layer& layer = *render->fx->layer;
    // The output world is made on the first call and the same one is handed out on later calls.
    if (!render->output)
        render->output = std::make_unique<World>(layer.width, layer.height, layer.depth);
    *output = &render->output->layerDef();
    return PF_Err_NONE;
}

// A command of the render: the effect's code, or the failure that ended it inside the host.
template <class Send>
PF_Err sendGuarded(Send&& send)
{
    // Any exception is reported through noteHostFailure and turned into
    // PF_Err_INTERNAL_STRUCT_DAMAGED, so none leaves the command.
    try {
        return send();
    } catch (const std::exception& e) {
        noteHostFailure(e.what());
    } catch (...) {
        noteHostFailure("an exception of unknown type");
    }
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

} // namespace

Host::RenderResult Host::renderOnThisThread(EffectInstance& fx, std::optional<A_Time> layerTime, PF_Handle sequenceData,
                                            const std::function<void()>& rendering)
{
    RenderResult result;
    result.thread = std::this_thread::get_id();
    RenderState state;
    state.fx = &fx;
    // Set before any command, since every render callback finds its render through this
    // thread-local pointer.
    currentRender = &state;
    renderSequenceData = &sequenceData;
    const Layer& layer = *fx.layer;
    PF_PreRenderInput preInput{};
    preInput.output_request.rect = {0, 0, layer.width, layer.height};
    preInput.output_request.channel_mask = 0xF;
    PF_PreRenderOutput preOutput{};
    PF_PreRenderCallbacks preCallbacks{
        guard<PfCodes>([](PF_ProgPtr r, PF_ParamIndex i, A_long id, const PF_RenderRequest* q, A_long t, A_long s,
                          A_u_long sc, PF_CheckoutResult* out) { return checkoutLayer(r, i, id, q, t, s, sc, out); })};
    PF_PreRenderExtra pre{&preInput, &preOutput, &preCallbacks};
    result.preRenderErr =
        sendGuarded([&] { return run(PF_Cmd_SMART_PRE_RENDER, &fx, nullptr, nullptr, &pre, layerTime); });
    // Called between pre-render and render, so a caller blocked in waitUntilRendering resumes once
    // pre-render is done.
    rendering();
    // Smart Render is sent only when pre-render succeeded.
    if (result.preRenderErr == PF_Err_NONE) {
        PF_SmartRenderInput input{};
        input.output_request = preInput.output_request;
        input.pre_render_data = preOutput.pre_render_data;
        PF_SmartRenderCallbacks callbacks{
            guard<PfCodes>([](PF_ProgPtr r, A_long id, PF_EffectWorld** p) { return checkoutLayerPixels(r, id, p); }),
            guard<PfCodes>([](PF_ProgPtr r, A_long id) { return checkinLayerPixels(r, id); }),
            guard<PfCodes>([](PF_ProgPtr r, PF_EffectWorld** out) { return checkoutOutput(r, out); })};
        PF_SmartRenderExtra render{&input, &callbacks};
        result.renderErr =
            sendGuarded([&] { return run(PF_Cmd_SMART_RENDER, &fx, nullptr, nullptr, &render, layerTime); });
    }
    // The effect's pre-render data is freed with its own delete function whether or not the render
    // ran.
    if (preOutput.delete_pre_render_data_func && preOutput.pre_render_data)
        preOutput.delete_pre_render_data_func(preOutput.pre_render_data);
    currentRender = nullptr; // pixels the effect never checked in stay in the ledger
    renderSequenceData = nullptr;
    // The sequence data copy belongs to this render and is disposed here.
    if (sequenceData)
        disposeBlock(sequenceData, "pf handle");
    // The output world moves to the caller; checkouts still held in state are destroyed when state
    // goes out of scope.
    result.output = std::move(state.output);
    result.checkedOutFrames = state.frames;
    return result;
}

Host::RenderResult Host::smartRender(EffectInstance& fx, std::optional<A_Time> layerTime)
{
    return startSmartRender(fx, layerTime).wait();
}

Host::RenderJob Host::startSmartRender(EffectInstance& fx, std::optional<A_Time> layerTime)
{
    // The render's time and its copy of the sequence data are taken now, on the calling thread: the
    // project belongs to the main thread.
    if (!layerTime)
        layerTime = Project::layerCurrentTime(*fx.layer);
    // The render works on its own copy of the effect's sequence data, which renderOnThisThread
    // disposes when it ends.
    PF_Handle sequenceData = nullptr;
    if (fx.sequenceData) {
        const std::string bytes = handleBytes(fx.sequenceData);
        sequenceData = newHandle(bytes.size());
        internals_->blocks.write(sequenceData, bytes);
    }
    RenderJob job;
    job.rendering_ = std::make_shared<std::promise<void>>();
    job.renderingFuture_ = job.rendering_->get_future().share();
    auto rendering = job.rendering_;
    // fx is captured by reference, so the instance must outlive the job.
    job.result_ = std::async(std::launch::async, [this, &fx, layerTime, sequenceData, rendering] {
        bool told = false;
        // A promise can be set only once, so told turns later calls into no-ops.
        auto tell = [&] {
            if (!told)
                rendering->set_value();
            told = true;
        };
        RenderResult result = renderOnThisThread(fx, layerTime, sequenceData, tell);
        tell();
        return result;
    });
    return job;
}

void Host::RenderJob::waitUntilRendering()
{
    renderingFuture_.wait();
}

Host::RenderResult Host::RenderJob::wait()
{
    // get can be called only once; afterwards result_ is no longer valid.
    return result_.get();
}

Host::RenderJob::~RenderJob()
{
    // A job not yet waited on blocks its destruction until the render thread finishes.
    if (result_.valid())
        result_.wait();
}

} // namespace hostsim
