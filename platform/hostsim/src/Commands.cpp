// Sending one command to an effect: the per-call records, the interaction callbacks (parameter
// checkout and declaration) and the parameter array, with changed values written back.
#include "HostInternals.h"
#include "SuiteCommon.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace hostsim {

Layer* layerChoice(EffectInstance& fx, A_long choice)
{
    if (choice == PF_LayerDefault_MYSELF)
        return fx.layer;
    for (auto& layer : fx.layer->comp->layers)
        if (choice != PF_LayerDefault_NONE && layer->id == choice)
            return layer.get();
    return nullptr;
}

namespace {
using namespace detail;

A_Time commandTime(const PF_InData& in)
{
    return A_Time{in.current_time, in.time_scale};
}

PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef* param)
{
    // Whether the record arrived all zero is part of what is recorded.
    bool zeroed = param != nullptr;
    for (std::size_t i = 0; zeroed && i < sizeof *param; ++i)
        zeroed = reinterpret_cast<const unsigned char*>(param)[i] == 0;
    auto o = record("checkout_param", ref, index, time, step, scale, param, zeroed);
    if (o.code)
        return o.code;
    EffectInstance* fx = ref ? tokenOf(ref)->instance : nullptr;
    if (!fx || !param || index < 0 || index >= static_cast<A_long>(fx->params.size()))
        return PF_Err_BAD_CALLBACK_PARAM;
    *param = fx->paramUi[index];
    const AEGP_StreamVal2 value = fx->params[index].valueAt(A_Time{time, scale});
    fillParam(*param, value);
    if (param->param_type == PF_Param_LAYER) {
        // A layer parameter checks out the chosen layer's frame at that time (none: no pixels).
        std::memset(&param->u.ld, 0, sizeof param->u.ld);
        Layer* chosen = layerChoice(*fx, static_cast<A_long>(value.one_d));
        if (chosen) {
            auto frame = renderLayerFrame(*chosen, A_Time{time, scale}, chosen->depth);
            if (!frame)
                return PF_Err_INTERNAL_STRUCT_DAMAGED;
            param->u.ld = frame->layerDef();
            std::lock_guard lock(host().internals().mutex);
            host().internals().layerCheckouts[param] = std::move(frame);
        }
    }
    host().ledger().add("param checkout", param);
    return PF_Err_NONE;
}

PF_Err checkinParam(PF_ProgPtr ref, PF_ParamDef* param)
{
    auto o = record("checkin_param", ref, param);
    if (o.code)
        return o.code;
    {
        std::lock_guard lock(host().internals().mutex);
        host().internals().layerCheckouts.erase(param);
    }
    return host().ledger().remove("param checkout", param) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    auto o = record("add_param", ref, index, def ? def->param_type : -1, def ? def->name : nullptr);
    if (o.code)
        return o.code;
    if (!ref || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    ParamDefinition kept;
    kept.def = *def;
    kept.name = std::string(reinterpret_cast<const char*>(def->name),
                            strnlen(reinterpret_cast<const char*>(def->name), sizeof def->name));
    // Texts the definition points to are the effect's; keep copies that live as long as the type.
    const char** text = def->param_type == PF_Param_POPUP ? &kept.def.u.pd.u.namesptr
        : def->param_type == PF_Param_BUTTON              ? &kept.def.u.button_d.u.namesptr
        : def->param_type == PF_Param_CHECKBOX            ? &kept.def.u.bd.u.nameptr
                                                          : nullptr;
    if (text && *text) {
        kept.text = std::make_shared<std::string>(*text);
        *text = kept.text->c_str();
    }
    tokenOf(ref)->type->params.push_back(kept);
    return PF_Err_NONE;
}

PF_Err abortCallback(PF_ProgPtr ref)
{
    return record("abort", ref).code;
}
PF_Err progressCallback(PF_ProgPtr ref, A_long current, A_long total)
{
    return record("progress", ref, current, total).code;
}

bool takesParamArray(PF_Cmd cmd)
{
    return cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_EVENT ||
        cmd == PF_Cmd_COMPLETELY_GENERAL || cmd == PF_Cmd_ARBITRARY_CALLBACK || cmd == PF_Cmd_RENDER;
}

} // namespace

PF_InData Host::makeInData(EffectInstance* instance, EffectType* type, std::optional<A_Time> layerTime)
{
    PF_InData in{};
    in.inter.checkout_param = checkoutParam;
    in.inter.checkin_param = checkinParam;
    in.inter.add_param = addParam;
    in.inter.abort = abortCallback;
    in.inter.progress = progressCallback;
    in.appl_id = applId;
    in.version = (13 << 16) | 28;
    in.pica_basicP = basicSuite();
    in.pixel_aspect_ratio = {1, 1};
    in.downsample_x = in.downsample_y = {1, 1};
    in.time_scale = 30;
    in.time_step = 1;
    if (instance) {
        in.effect_ref = instance->ref();
        in.num_params = static_cast<A_long>(instance->params.size());
        in.sequence_data = instance->sequenceData;
        in.global_data = instance->type->globalData;
        const Layer& layer = *instance->layer;
        const A_Time& fd = layer.comp->frameDuration;
        const A_Time t = layerTime.value_or(Project::layerCurrentTime(layer));
        in.time_scale = fd.scale;
        in.time_step = fd.value;
        in.local_time_step = fd.value;
        in.current_time = static_cast<A_long>(std::floor(static_cast<double>(t.value) * fd.scale / t.scale));
        in.total_time = static_cast<A_long>(
            std::floor(static_cast<double>(layer.duration.value) * fd.scale / layer.duration.scale));
        in.width = layer.width;
        in.height = layer.height;
        in.extent_hint = {0, 0, layer.width, layer.height};
        const A_Ratio& par = layer.comp->item->pixelAspect;
        in.pixel_aspect_ratio = {par.num, par.den};
    } else if (type) {
        in.effect_ref = reinterpret_cast<PF_ProgPtr>(&type->token);
        in.global_data = type->globalData;
        in.num_params = static_cast<A_long>(type->params.size());
    }
    return in;
}

PF_Err Host::run(PF_Cmd cmd, EffectInstance* instance, PF_ParamDef** params, PF_LayerDef* output, void* extra,
                 std::optional<A_Time> layerTime, EffectType* type)
{
    if (!type)
        type = instance ? instance->type : nullptr;
    if (!type || !type->entry)
        throw std::logic_error("run: no effect to send the command to");
    PF_InData in = makeInData(instance, type, layerTime);
    PF_OutData out{};
    out.global_data = in.global_data;
    out.sequence_data = in.sequence_data;
    out.num_params = in.num_params;

    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;
    if (!params && instance && takesParamArray(cmd)) {
        const A_Time t = commandTime(in);
        defs = instance->paramUi;
        for (std::size_t i = 0; i < defs.size(); ++i)
            fillParam(defs[i], instance->params[i].valueAt(t));
        for (auto& d : defs)
            pointers.push_back(&d);
        pointers.push_back(nullptr);
        params = pointers.data();
    }

    const PF_Err err = type->entry(cmd, &in, &out, params, output, extra); // may re-enter the host
    lastOut_ = out;

    switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
        type->globalData = out.global_data;
        type->outFlags = out.out_flags;
        type->outFlags2 = out.out_flags2;
        type->version = out.my_version;
        break;
    case PF_Cmd_GLOBAL_SETDOWN:
        type->globalData = nullptr;
        break;
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_FLATTEN:
        if (instance)
            instance->sequenceData = out.sequence_data;
        break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        // The flat copy belongs to the host, which keeps its bytes and frees it.
        lastFlattened_.clear();
        if (out.sequence_data && (!instance || out.sequence_data != instance->sequenceData)) {
            lastFlattened_ = handleBytes(out.sequence_data);
            disposeBlock(out.sequence_data, "pf handle");
        }
        break;
    case PF_Cmd_SEQUENCE_SETDOWN:
        if (instance)
            instance->sequenceData = nullptr;
        break;
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
    case PF_Cmd_EVENT:
    case PF_Cmd_COMPLETELY_GENERAL:
        if (instance && !pointers.empty())
            applyChangedParams(*instance, params);
        break;
    default:
        break;
    }
    return err;
}

void Host::applyChangedParams(EffectInstance& instance, PF_ParamDef** params)
{
    for (std::size_t i = 0; i < instance.params.size(); ++i) {
        PF_ParamDef& def = *params[i];
        if (!(def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE))
            continue;
        Stream& stream = instance.params[i];
        const AEGP_StreamVal2 value = paramValue(def);
        if (stream.kind == Stream::Kind::Arbitrary) {
            if (value.arbH != stream.value.arbH) {
                PF_Handle old = stream.value.arbH;
                stream.value.arbH = value.arbH; // the effect hands over a handle of its own making
                if (old)
                    arbDispose(instance, static_cast<int>(i), old);
            }
        } else if (stream.keys.empty())
            stream.value = value;
        else
            stream.insertKey(Project::layerCurrentTime(*instance.layer), value);
    }
}

} // namespace hostsim
