// Sending one command to an effect: the per-call records, the interaction and utility callbacks
// (parameter checkout and declaration, custom-UI registration, generic iteration) and the parameter
// array, with changed values written back.
#include "HostInternals.h"
#include "SuiteCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace hostsim {

// MYSELF is the effect's own layer. NONE never matches an id, so it gives null, as does an id not
// in the effect's composition.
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

// A time converted to `scale` units, rounded down; refused when it has no finite 32-bit value.
A_long timeIn(const A_Time& t, A_u_long scale)
{
    if (t.scale == 0)
        throw std::invalid_argument("a time with a zero scale has no value in the command's time base");
    const double v = std::floor(static_cast<double>(t.value) * scale / t.scale);
    if (!(v >= std::numeric_limits<A_long>::min() && v <= std::numeric_limits<A_long>::max()))
        throw std::invalid_argument("a time beyond the command's time base");
    return static_cast<A_long>(v);
}

bool isParamIndex(const EffectInstance& fx, PF_ParamIndex index)
{
    return index >= 0 && index < static_cast<A_long>(fx.params.size());
}

// An injected code returns before any check. The record is copied from the instance's definition,
// then filled with the value at {time, scale}; `step` is only recorded. An arbitrary value gets a
// hold that checkinParam gives back.
PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef* param)
{
    // Whether the record arrived all zero is part of what is recorded.
    bool zeroed = param != nullptr;
    for (std::size_t i = 0; zeroed && i < sizeof *param; ++i)
        zeroed = reinterpret_cast<const unsigned char*>(param)[i] == 0;
    auto o = record("checkout_param", ref, index, time, step, scale, param, zeroed);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = in.liveInstance(ref);
    if (!fx || !param || !isParamIndex(*fx, index) || scale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const A_Time at{time, scale};
    Checkout checkout;
    *param = fx->paramUi[index];
    if (fx->params[index].kind == Stream::Kind::Arbitrary) {
        checkout.arbitrary = in.arbitrary.valueAt(*fx, index, at);
        param->u.arb_d.value = checkout.arbitrary;
    } else
        fillParam(*param, fx->params[index].valueAt(at));
    if (param->param_type == PF_Param_LAYER) {
        // A layer parameter checks out the chosen layer's frame that the composition shows at the moment
        // of the effect layer's time (none: no pixels).
        const A_long choice = static_cast<A_long>(fx->params[index].valueAt(at).one_d);
        std::memset(&param->u.ld, 0, sizeof param->u.ld);
        if (Layer* chosen = layerChoice(*fx, choice)) {
            const std::optional<A_Time> chosenTime = Project::layerToLayer(*fx->layer, *chosen, at);
            if (!chosenTime) {
                std::fprintf(stderr, "hostsim: %d/%u of layer %s has no time on layer %s\n", time, scale,
                             fx->layer->name.c_str(), chosen->name.c_str());
                return PF_Err_INTERNAL_STRUCT_DAMAGED;
            }
            // The rendered pixels stay in the stored Checkout, because param->u.ld points into
            // them until check-in.
            checkout.pixels = renderLayerFrame(*chosen, *chosenTime, chosen->depth);
            if (!checkout.pixels)
                return PF_Err_INTERNAL_STRUCT_DAMAGED;
            param->u.ld = checkout.pixels->layerDef();
        }
    }
    {
        // Keyed by the effect's own record pointer, which checkinParam must pass back.
        std::lock_guard lock(in.mutex);
        in.checkouts.emplace(param, std::move(checkout));
    }
    // Paired with the ledger removal in checkinParam, so a checkout never checked in stays on the
    // ledger.
    host().ledger().add("param checkout", param);
    return PF_Err_NONE;
}

// An unknown pointer still goes to the ledger, so the unmatched check-in is noted. For a known
// one, the arbitrary hold is released, and the checkout's pixels are freed when `taken` goes out
// of scope.
PF_Err checkinParam(PF_ProgPtr ref, PF_ParamDef* param)
{
    auto o = record("checkin_param", ref, param);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    std::optional<Checkout> taken;
    {
        std::lock_guard lock(in.mutex);
        auto it = in.checkouts.find(param);
        if (it != in.checkouts.end()) {
            taken = std::move(it->second);
            in.checkouts.erase(it);
        }
    }
    if (!taken) {
        host().ledger().remove("param checkout", param); // notes the fault
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    in.arbitrary.release(taken->arbitrary);
    return host().ledger().remove("param checkout", param) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// `index` is only recorded: definitions are appended, so the order of the calls decides each
// parameter's index. The name is copied up to its array's size, with or without a terminator.
PF_Err addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    auto o = record("add_param", ref, index, def ? def->param_type : -1, def ? def->name : nullptr);
    if (o.code)
        return o.code;
    EffectToken* token = host().internals().token(ref);
    if (!token || !def)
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
        // A shared string, so every copy of the definition points at the same live text.
        kept.text = std::make_shared<std::string>(*text);
        *text = kept.text->c_str();
    }
    token->type->params.push_back(kept);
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

// The custom-UI registration record: eleven 32-bit words, recorded as they came.
PF_Err registerUi(PF_ProgPtr ref, void* info)
{
    // Words are read only when info is non-null; the call is logged before the token and info are
    // checked.
    std::vector<std::string> words{toText(ref)};
    for (int i = 0; info && i < 11; ++i)
        words.push_back(std::to_string(static_cast<const A_long*>(info)[i]));
    auto o = host().log().record("register_ui", std::move(words));
    if (o.code)
        return o.code;
    return host().internals().token(ref) && info ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// Calls the callback `count` times (−1: once per processor), all at once on threads of their own.
PF_Err iterateGeneric(A_long count, void* refcon, PF_IterateGenericFunc callback)
{
    // A count of -1 means host().processors, at least 1; a count of 0 starts no thread and
    // succeeds. Each thread writes only its own slot of `results`. All threads are joined before
    // the first nonzero error, in index order, is returned.
    auto o = record("iterate_generic", count, refcon, reinterpret_cast<void*>(callback));
    if (o.code)
        return o.code;
    if (!callback || count < -1)
        return PF_Err_BAD_CALLBACK_PARAM;
    const A_long n = count == -1 ? std::max<A_long>(1, host().processors.load()) : count;
    std::vector<PF_Err> results(static_cast<std::size_t>(n), PF_Err_NONE);
    std::vector<std::thread> threads;
    for (A_long i = 0; i < n; ++i)
        threads.emplace_back([&, i] { results[i] = callback(refcon, i, i, n); });
    for (auto& thread : threads)
        thread.join();
    for (PF_Err err : results)
        if (err)
            return err;
    return PF_Err_NONE;
}

const PF_UtilCallbacks utilCallbacks{guard<PfCodes>([](A_long count, void* refcon, PF_IterateGenericFunc callback) {
    return iterateGeneric(count, refcon, callback);
})};

bool takesParamArray(PF_Cmd cmd)
{
    // Arbitrary-data callbacks get none: their answers must not need the values they make.
    return cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_EVENT ||
        cmd == PF_Cmd_COMPLETELY_GENERAL || cmd == PF_Cmd_RENDER;
}

} // namespace

// Without an instance, the time base stays 30 units with a step of 1. With one, it is the
// composition's frame duration: for {1001, 30000}, time_scale is 30000, time_step is 1001, and
// current_time is the layer time floored into 30000ths. Type-only commands use the type's token as
// effect_ref; with neither, it stays null.
PF_InData Host::makeInData(EffectInstance* instance, EffectType* type, std::optional<A_Time> layerTime)
{
    PF_InData in{};
    in.inter.checkout_param = guard<PfCodes>([](PF_ProgPtr r, PF_ParamIndex i, A_long t, A_long s, A_u_long sc,
                                                PF_ParamDef* p) { return checkoutParam(r, i, t, s, sc, p); });
    in.inter.checkin_param = guard<PfCodes>([](PF_ProgPtr r, PF_ParamDef* p) { return checkinParam(r, p); });
    in.inter.add_param =
        guard<PfCodes>([](PF_ProgPtr r, PF_ParamIndex i, PF_ParamDefPtr d) { return addParam(r, i, d); });
    in.inter.abort = guard<PfCodes>([](PF_ProgPtr r) { return abortCallback(r); });
    in.inter.progress = guard<PfCodes>([](PF_ProgPtr r, A_long c, A_long t) { return progressCallback(r, c, t); });
    in.inter.register_ui = guard<PfCodes>([](PF_ProgPtr r, void* info) { return registerUi(r, info); });
    in.utils = const_cast<PF_UtilCallbacks*>(&utilCallbacks);
    in.appl_id = applId;
    in.version = (13 << 16) | 28;
    in.pica_basicP = basicSuite();
    in.pixel_aspect_ratio = {1, 1};
    in.time_scale = 30;
    in.time_step = 1;
    if (instance) {
        in.effect_ref = instance->ref();
        in.num_params = static_cast<A_long>(instance->params.size());
        // Set render sequence data takes the place of the instance's own.
        in.sequence_data = renderSequenceData ? *renderSequenceData : instance->sequenceData;
        in.global_data = instance->type->globalData;
        const Layer& layer = *instance->layer;
        const A_Time& fd = layer.comp->frameDuration;
        in.time_scale = fd.scale;
        in.time_step = fd.value;
        in.current_time = timeIn(layerTime ? *layerTime : Project::layerCurrentTime(layer), fd.scale);
        in.width = layer.width;
        in.height = layer.height;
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
    if (instance && instance->removed)
        throw std::logic_error("run: the effect instance was removed");
    PF_InData in = makeInData(instance, type, layerTime);
    PF_OutData out{};
    out.global_data = in.global_data;
    out.sequence_data = in.sequence_data;
    out.num_params = in.num_params;

    // Arbitrary values in the array are held for the command, so nothing the command does disposes
    // one the effect is looking at.
    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;
    std::vector<PF_Handle> held;
    // The undo step opens before the array is built, and releaseHeld closes it on both the normal
    // path and the exception path.
    const bool undoStep = cmd == PF_Cmd_USER_CHANGED_PARAM && userChangesAreUndoSteps;
    if (undoStep)
        openUndoStep(*this, "User Changed Param");
    // Ends the command's undo step after the changed parameters are written back, on every way out.
    auto releaseHeld = [&] {
        for (PF_Handle value : held)
            internals_->arbitrary.release(value);
        if (undoStep)
            closeUndoStep(*this);
    };
    try {
        // Built only when the caller passed no array, for an instance, on a command that takes
        // one. The array ends with a null pointer, and each arbitrary value in it is held for the
        // command.
        if (!params && instance && takesParamArray(cmd)) {
            const A_Time t = commandTime(in);
            defs = instance->paramUi;
            held.assign(defs.size(), nullptr);
            for (std::size_t i = 0; i < defs.size(); ++i) {
                if (instance->params[i].kind == Stream::Kind::Arbitrary) {
                    held[i] = internals_->arbitrary.valueAt(*instance, static_cast<int>(i), t);
                    defs[i].u.arb_d.value = held[i];
                } else
                    fillParam(defs[i], instance->params[i].valueAt(t));
            }
            for (auto& d : defs)
                pointers.push_back(&d);
            pointers.push_back(nullptr);
            params = pointers.data();
        }

        const PF_Err err = type->entry(cmd, &in, &out, params, output, extra); // may re-enter the host
        {
            std::lock_guard lock(lastMutex_);
            lastOut_ = out;
            const char* message = reinterpret_cast<const char*>(out.return_msg);
            // Only a message with a nonzero first byte is kept, at most the field's size.
            if (message[0] != '\0')
                shownMessages_.emplace_back(message, strnlen(message, sizeof out.return_msg));
        }

        switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP:
            type->globalData = out.global_data;
            type->outFlags = out.out_flags;
            type->outFlags2 = out.out_flags2;
            type->version = out.my_version;
            break;
        case PF_Cmd_PARAMS_SETUP:
            type->numParams = out.num_params;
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
        case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: {
            // The flat copy belongs to the host, which keeps its bytes and frees it.
            std::string flat;
            // A handle equal to the instance's own sequence data is never freed; then
            // lastFlattened_ becomes empty.
            if (out.sequence_data && (!instance || out.sequence_data != instance->sequenceData)) {
                flat = handleBytes(out.sequence_data);
                disposeBlock(out.sequence_data, "pf handle");
            }
            std::lock_guard lock(lastMutex_);
            lastFlattened_ = std::move(flat);
            break;
        }
        case PF_Cmd_SEQUENCE_SETDOWN:
            if (instance)
                instance->sequenceData = nullptr;
            break;
        case PF_Cmd_USER_CHANGED_PARAM:
        case PF_Cmd_UPDATE_PARAMS_UI:
        case PF_Cmd_EVENT:
        case PF_Cmd_COMPLETELY_GENERAL:
            // Only for an array the host built: for a caller's array, `held` is empty and its
            // values were not read by the host.
            if (instance && !pointers.empty())
                applyChangedParams(*instance, params, held);
            break;
        default:
            break;
        }
        releaseHeld();
        return err;
    } catch (...) {
        releaseHeld();
        throw;
    }
}

// Only parameters flagged CHANGED_VALUE are written. An arbitrary handle equal to the one the host
// handed in is skipped. A stream without keyframes gets a new static value; one with keyframes
// gets a keyframe at the layer's current time, replacing one at that time. `given` must have one
// entry per parameter.
void Host::applyChangedParams(EffectInstance& instance, PF_ParamDef** params, const std::vector<PF_Handle>& given)
{
    for (std::size_t i = 0; i < instance.params.size(); ++i) {
        PF_ParamDef& def = *params[i];
        if (!(def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE))
            continue;
        Stream& stream = instance.params[i];
        const A_Time now = Project::layerCurrentTime(*instance.layer);
        if (stream.kind == Stream::Kind::Arbitrary) {
            // A new handle in the array is one of the effect's making, which the host now keeps.
            PF_Handle handed = def.u.arb_d.value;
            if (handed == given[i])
                continue;
            if (stream.keys.empty())
                internals_->arbitrary.setStatic(instance, static_cast<int>(i), handed);
            else
                internals_->arbitrary.setKey(instance, static_cast<int>(i), now, handed);
        } else if (stream.keys.empty())
            stream.value = paramValue(def);
        else
            stream.insertKey(now, paramValue(def));
    }
}

} // namespace hostsim
