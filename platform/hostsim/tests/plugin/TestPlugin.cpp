// A tiny effect plug-in that the host tests load with dlopen. It uses only the host interface.
#include "TestPluginState.h"

#include <cstring>
#include <string>
#include <thread>

namespace {

// The single record of what the plug-in sees; hooks, arbitrary callbacks and renders write here,
// and tests read it through testPluginState.
TestPluginState state;

// Gives a typed pointer to the named suite, or null when the basic suite reports any error; the
// const of the acquired pointer is cast away.
template <class Suite>
Suite* acquire(SPBasicSuite* basic, const char* name, A_long version)
{
    const void* suite = nullptr;
    return basic->AcquireSuite(name, version, &suite) == kSPNoError ? static_cast<Suite*>(const_cast<void*>(suite))
                                                                    : nullptr;
}

// Registered with &state as its refcon, so each idle call adds one tick to the shared record.
A_Err idleHook(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
{
    ++static_cast<TestPluginState*>(refcon)->idleTicks;
    return A_Err_NONE;
}

A_Err deathHook(AEGP_GlobalRefcon, AEGP_DeathRefcon refcon)
{
    ++static_cast<TestPluginState*>(refcon)->deaths;
    return A_Err_NONE;
}

// Arbitrary values: an 8-byte handle holding a heap std::string*.
PF_Handle makeNote(PF_HandleSuite1* h, std::string* text)
{
    ++state.notesMade;
    // The handle holds only the pointer; the string it points to lives on the heap until the
    // dispose callback deletes it.
    PF_Handle handle = h->host_new_handle(sizeof(void*));
    *static_cast<std::string**>(h->host_lock_handle(handle)) = text;
    h->host_unlock_handle(handle);
    return handle;
}

// Returns the stored pointer itself, not a copy. The lock is released at once, so every lock taken
// here is paired.
std::string* readNote(PF_HandleSuite1* h, PF_Handle handle)
{
    std::string* text = *static_cast<std::string**>(h->host_lock_handle(handle));
    h->host_unlock_handle(handle);
    return text;
}

// Handles one arbitrary-data callback. The handle suite is acquired on entry and released after
// the switch in every case, and an unknown function gives PF_Err_INTERNAL_STRUCT_DAMAGED.
PF_Err arbitrary(PF_InData* in, PF_ArbParamsExtra* extra)
{
    auto* h = acquire<PF_HandleSuite1>(in->pica_basicP, "PF Handle Suite", 2);
    PF_Err err = PF_Err_NONE;
    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC:
        *extra->u.new_func_params.arbPH = makeNote(h, new std::string("new"));
        break;
    case PF_Arbitrary_DISPOSE_FUNC:
        // The string is freed through the handle before the handle itself is disposed, since it
        // can't be read afterwards.
        delete readNote(h, extra->u.dispose_func_params.arbH);
        h->host_dispose_handle(extra->u.dispose_func_params.arbH);
        ++state.noteDisposals;
        break;
    // Copying makes a second string, so each handle owns its own, and disposing one leaves the
    // other readable.
    case PF_Arbitrary_COPY_FUNC:
        *extra->u.copy_func_params.dst_arbPH =
            makeNote(h, new std::string(*readNote(h, extra->u.copy_func_params.src_arbH)));
        ++state.noteCopies;
        break;
    // The flat size counts the terminator: "new" flattens to 4 bytes.
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        *extra->u.flat_size_func_params.flat_data_sizePLu =
            static_cast<A_u_long>(readNote(h, extra->u.flat_size_func_params.arbH)->size() + 1);
        break;
    case PF_Arbitrary_FLATTEN_FUNC: {
        const std::string* text = readNote(h, extra->u.flatten_func_params.arbH);
        // The terminator is written too, so unflattening can read the flat bytes back as a C
        // string.
        std::memcpy(extra->u.flatten_func_params.flat_dataPV, text->c_str(), text->size() + 1);
        break;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC:
        *extra->u.unflatten_func_params.arbPH =
            makeNote(h, new std::string(static_cast<const char*>(extra->u.unflatten_func_params.flat_dataPV)));
        break;
    case PF_Arbitrary_INTERP_FUNC: {
        // "left~right@t", so tests see which values and which point in between were asked for.
        auto& p = extra->u.interp_func_params;
        *p.interpPH = makeNote(h,
                               new std::string(*readNote(h, p.left_arbH) + "~" + *readNote(h, p.right_arbH) + "@" +
                                               std::to_string(p.tF).substr(0, 4)));
        ++state.interpolations;
        break;
    }
    // Two values compare equal exactly when their texts are equal.
    case PF_Arbitrary_COMPARE_FUNC: {
        auto& p = extra->u.compare_func_params;
        *p.compareP = *readNote(h, p.a_arbH) == *readNote(h, p.b_arbH) ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
        break;
    }
    default:
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    in->pica_basicP->ReleaseSuite("PF Handle Suite", 2);
    return err;
}

// Adds the slider "Amount" (id 1, default 0.5, maximum 10) and then the arbitrary "Note" (id 2).
// The count of 3 includes the input layer at index 0, so Amount is params[1].
PF_Err paramsSetup(PF_InData* in, PF_OutData* out)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    std::strcpy(reinterpret_cast<char*>(def.name), "Amount");
    def.u.fs_d.value = def.u.fs_d.dephault = 0.5;
    def.u.fs_d.valid_max = def.u.fs_d.slider_max = 10;
    def.uu.id = 1;
    PF_Err err = in->inter.add_param(in->effect_ref, -1, &def);
    if (err)
        return err;
    PF_ParamDef note{};
    note.param_type = PF_Param_ARBITRARY_DATA;
    std::strcpy(reinterpret_cast<char*>(note.name), "Note");
    note.uu.id = 2;
    note.u.arb_d.refconPV = &state;
    err = in->inter.add_param(in->effect_ref, -1, &note);
    // Set even when the second add failed; that error is still returned.
    out->num_params = 3;
    return err;
}

// Checks out layer parameter 0 under checkout id 7, for the requested area at the current time,
// and reports the checkout's rectangles as its own. smartRender checks the same id 7 out and in.
PF_Err smartPreRender(PF_InData* in, PF_PreRenderExtra* extra)
{
    PF_CheckoutResult result{};
    PF_Err err = extra->cb->checkout_layer(in->effect_ref, 0, 7, &extra->input->output_request, in->current_time,
                                           in->time_step, in->time_scale, &result);
    extra->output->result_rect = result.result_rect;
    extra->output->max_result_rect = result.max_result_rect;
    return err;
}

// Copies the input to the output with red and blue swapped (8-bit worlds).
PF_Err smartRender(PF_InData* in, PF_SmartRenderExtra* extra)
{
    // Thread and time are recorded before the optional throw, so a test sees them even when the
    // render fails.
    state.renderThread = std::this_thread::get_id();
    state.renderTime = in->current_time;
    // Setting throwInRender makes a C++ exception leave TestEffectMain itself.
    if (state.throwInRender)
        throw std::runtime_error("the render failed");
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    if (PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 7, &input))
        return err;
    if (PF_Err err = extra->cb->checkout_output(in->effect_ref, &output))
        return err;
    // Rows are stepped by each world's own rowbytes, since the two worlds may pad differently; the
    // loop covers the input's width and height.
    for (A_long y = 0; y < input->height; ++y) {
        auto* src = reinterpret_cast<PF_Pixel8*>(static_cast<char*>(input->data) + y * input->rowbytes);
        auto* dst = reinterpret_cast<PF_Pixel8*>(static_cast<char*>(output->data) + y * output->rowbytes);
        for (A_long x = 0; x < input->width; ++x)
            dst[x] = PF_Pixel8{src[x].alpha, src[x].blue, src[x].green, src[x].red};
    }
    // Checks in the pixels held under id 7 and returns that call's error.
    return extra->cb->checkin_layer_pixels(in->effect_ref, 7);
}

PF_Err event(PF_InData* in, PF_EventExtra* extra)
{
    if (extra->e_type == PF_Event_DO_CLICK) {
        // Screen coordinates become 16.16 fixed point, so a click at h 3 gives 196 608. The
        // callback then converts the point in place to comp space.
        PF_FixedPoint pt{extra->u.do_click.screen_point.h << 16, extra->u.do_click.screen_point.v << 16};
        PF_Err err = extra->cbs.layer_to_comp(extra->cbs.refcon, extra->contextH, in->current_time,
                                              static_cast<A_long>(in->time_scale), &pt);
        state.clickInComp = pt;
        extra->evt_out_flags = PF_EO_HANDLED_EVENT;
        return err;
    }
    // Events other than a click or a draw are accepted without being marked handled.
    if (extra->e_type != PF_Event_DRAW)
        return PF_Err_NONE;
    auto* ui = acquire<PF_EffectCustomUISuite2>(in->pica_basicP, "PF Effect Custom UI Suite", 2);
    auto* draw = acquire<DRAWBOT_DrawbotSuite1>(in->pica_basicP, "DRAWBOT Draw Suite", 1);
    auto* supplierSuite = acquire<DRAWBOT_SupplierSuite1>(in->pica_basicP, "DRAWBOT Supplier Suite", 1);
    auto* surfaceSuite = acquire<DRAWBOT_SurfaceSuite1Struct>(in->pica_basicP, "DRAWBOT Surface Suite", 2);
    DRAWBOT_DrawRef ref = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_BrushRef brush = nullptr;
    // Paints a red rectangle 1000 wide and 23.4 high, starting 238.3 down the surface, then
    // flushes the surface.
    ui->PF_GetDrawingReference(extra->contextH, &ref);
    draw->GetSurface(ref, &surface);
    draw->GetSupplier(ref, &supplier);
    const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
    supplierSuite->NewBrush(supplier, &red, &brush);
    const DRAWBOT_RectF32 rect{0, 238.3f, 1000, 23.4f};
    surfaceSuite->PaintRect(surface, &red, &rect);
    supplierSuite->ReleaseObject(brush);
    surfaceSuite->Flush(surface);
    for (auto [name, version] : {std::pair{"DRAWBOT Surface Suite", 2},
                                 {"DRAWBOT Supplier Suite", 1},
                                 {"DRAWBOT Draw Suite", 1},
                                 {"PF Effect Custom UI Suite", 2}})
        in->pica_basicP->ReleaseSuite(name, version);
    extra->evt_out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) TestPluginState* testPluginState()
{
    return &state;
}

// Keeps the basic suite and plug-in id, registers the idle hook, and reads "app.version" through a
// script into appVersion. It then writes one debug log line, registers the death hook and releases
// its three suites in reverse order.
__attribute__((visibility("default"))) A_Err AEGPMainWN(SPBasicSuite* basic, A_long, A_long, AEGP_PluginID id,
                                                        AEGP_GlobalRefcon*)
{
    state.basic = basic;
    state.pluginId = id;
    auto* reg = acquire<AEGP_RegisterSuite5>(basic, "AEGP Register Suite", 6);
    auto* util = acquire<AEGP_UtilitySuite6>(basic, "AEGP Utility Suite", 13);
    auto* memory = acquire<AEGP_MemorySuite1>(basic, "AEGP Memory Suite", 1);
    // If any of the three suites is missing, the entry point fails before registering anything.
    if (!reg || !util || !memory)
        return A_Err_MISSING_SUITE;
    reg->AEGP_RegisterIdleHook(id, idleHook, &state);
    AEGP_MemHandle result = nullptr, error = nullptr;
    // The result and error arrive as memory handles, and both are freed below once the text is
    // copied.
    util->AEGP_ExecuteScript(id, reinterpret_cast<const A_char*>("app.version"), 0, &result, &error);
    void* text = nullptr;
    memory->AEGP_LockMemHandle(result, &text);
    // At most 63 bytes are copied, so the zero-initialized last byte of appVersion ends the text.
    std::strncpy(state.appVersion, static_cast<const char*>(text), sizeof state.appVersion - 1);
    memory->AEGP_UnlockMemHandle(result);
    memory->AEGP_FreeMemHandle(result);
    memory->AEGP_FreeMemHandle(error);
    util->AEGP_WriteToDebugLog(reinterpret_cast<const A_char*>("[Test]"), reinterpret_cast<const A_char*>(""),
                               reinterpret_cast<const A_char*>("started"));
    reg->AEGP_RegisterDeathHook(id, deathHook, &state);
    for (auto [name, version] :
         {std::pair{"AEGP Memory Suite", 1}, {"AEGP Utility Suite", 13}, {"AEGP Register Suite", 6}})
        basic->ReleaseSuite(name, version);
    return A_Err_NONE;
}

__attribute__((visibility("default"))) PF_Err TestEffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                                                             PF_ParamDef* params[], PF_LayerDef*, void* extra)
{
    switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
        out->my_version = 0x10001;
        out->out_flags = 0x06008442;
        // Smart rendering is declared, so pixels are produced in the smart pre-render and render
        // commands.
        out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER;
        return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
        return paramsSetup(in, out);
    case PF_Cmd_ABOUT:
        std::strcpy(reinterpret_cast<char*>(out->return_msg), "Test effect");
        return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_SETUP: {
        auto* h = acquire<PF_HandleSuite1>(in->pica_basicP, "PF Handle Suite", 2);
        // Sequence data is a 16-byte handle holding exactly the 16 characters of
        // "sequence-data-01", with no terminator.
        out->sequence_data = h->host_new_handle(16);
        std::memcpy(*out->sequence_data, "sequence-data-01", 16);
        in->pica_basicP->ReleaseSuite("PF Handle Suite", 2);
        return PF_Err_NONE;
    }
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: {
        auto* h = acquire<PF_HandleSuite1>(in->pica_basicP, "PF Handle Suite", 2);
        // Flattening returns a new handle with the same 16 bytes and leaves the live sequence data
        // in place.
        out->sequence_data = h->host_new_handle(16);
        std::memcpy(*out->sequence_data, *in->sequence_data, 16);
        in->pica_basicP->ReleaseSuite("PF Handle Suite", 2);
        return PF_Err_NONE;
    }
    case PF_Cmd_SEQUENCE_SETDOWN: {
        auto* h = acquire<PF_HandleSuite1>(in->pica_basicP, "PF Handle Suite", 2);
        h->host_dispose_handle(in->sequence_data);
        in->pica_basicP->ReleaseSuite("PF Handle Suite", 2);
        return PF_Err_NONE;
    }
    case PF_Cmd_USER_CHANGED_PARAM:
        // Doubles Amount, params[1], and flags the change so the new value is taken up: 0.5
        // becomes 1.
        params[1]->u.fs_d.value *= 2;
        params[1]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
        return PF_Err_NONE;
    case PF_Cmd_COMPLETELY_GENERAL: {
        // The extra pointer is taken to be a TestGenericBlock. The test's function runs with this
        // command's records, and the block's result field, as it stands afterwards, is returned.
        auto* block = static_cast<TestGenericBlock*>(extra);
        block->run(block->context, in, out, params);
        return block->result;
    }
    case PF_Cmd_ARBITRARY_CALLBACK:
        return arbitrary(in, static_cast<PF_ArbParamsExtra*>(extra));
    case PF_Cmd_SMART_PRE_RENDER:
        return smartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
        return smartRender(in, static_cast<PF_SmartRenderExtra*>(extra));
    case PF_Cmd_EVENT:
        return event(in, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_RENDER:
        // The plain render command is answered with an error; only the smart render path produces
        // pixels.
        return PF_Err_BAD_CALLBACK_PARAM;
    default:
        return PF_Err_NONE;
    }
}

} // extern "C"
