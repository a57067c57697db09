// Driving an effect like the host: per-call records, the interaction callbacks, parameter arrays,
// arbitrary-data callbacks, Smart Render on a thread of its own, custom-UI events and the hooks.
#include "HostInternals.h"
#include "SuiteCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace hostsim {
namespace {
using namespace detail;

// Simulates the host side of an effect plug-in's command cycle. It builds each call's in and out
// records and passes commands to an effect's entry point through run(). It then writes what the
// effect returned back into its EffectType and EffectInstance records. The callbacks in the
// anonymous namespaces reach the effect through those records; the interaction, render and event
// callbacks log each call through record() and return its code, without doing the work, whenever
// that code is nonzero. Applying an effect sets up its type once, creates the instance and its
// parameter streams, makes its arbitrary-data handles and then sends SEQUENCE_SETUP. Smart Render
// runs pre-render and render on a worker thread, sharing checkout maps kept in the host internals
// under their mutex.
EffectToken* token(PF_ProgPtr p) { return reinterpret_cast<EffectToken*>(p); }

// The layer a layer parameter names: its own layer (-1), none (0) or a layer id of the composition.
Layer* layerChoice(EffectInstance& fx, A_long choice)
{
    if (choice == PF_LayerDefault_MYSELF)
        return fx.layer;
    // The NONE test sits inside the loop, so a layer whose id equals the NONE value is never
    // chosen; an id with no matching layer also yields nullptr.
    for (auto& layer : fx.layer->comp->layers)
        if (choice != PF_LayerDefault_NONE && layer->id == choice)
            return layer.get();
    return nullptr;
}

// current_time counts units of time_scale, so 45 at a scale of 30 is 1.5 seconds.
A_Time commandTime(const PF_InData& in) { return A_Time{in.current_time, in.time_scale}; }

PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef* param)
{
    // Whether the record arrived all zero is part of what is recorded.
    bool zeroed = param != nullptr;
    // Scans every byte of the caller's record before anything writes to it; a null record counts
    // as not zeroed.
    for (std::size_t i = 0; zeroed && i < sizeof *param; ++i)
        zeroed = reinterpret_cast<const unsigned char*>(param)[i] == 0;
    auto o = record("checkout_param", ref, index, time, step, scale, param, zeroed);
    if (o.code)
        return o.code;
    EffectInstance* fx = ref ? token(ref)->instance : nullptr;
    // The call is recorded before validation, so rejected calls still appear in the record; the
    // index must lie in 0..params.size()-1.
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
            param->u.ld = frame->layerDef();
            // The frame is kept alive, keyed by the caller's record, until checkinParam; a second
            // checkout into the same record replaces and frees the earlier frame.
            std::lock_guard lock(host().internals().mutex);
            host().internals().layerCheckouts[param] = std::move(frame);
        }
    }
    // This entry pairs with the removal in checkinParam.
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
        // Any layer frame is dropped before the ledger is checked, so it is erased even when the
        // checkin itself fails.
        host().internals().layerCheckouts.erase(param);
    }
    // A record that was never checked out, or is checked in twice, finds no ledger entry and
    // fails.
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
    // strnlen stops at the array's size, so a name with no terminator is cut at that length rather
    // than read past it.
    kept.name = std::string(reinterpret_cast<const char*>(def->name), strnlen(reinterpret_cast<const char*>(def->name), sizeof def->name));
    // Texts the definition points to are the effect's; keep copies that live as long as the type.
    const char** text = def->param_type == PF_Param_POPUP    ? &kept.def.u.pd.u.namesptr
                        : def->param_type == PF_Param_BUTTON   ? &kept.def.u.button_d.u.namesptr
                        : def->param_type == PF_Param_CHECKBOX ? &kept.def.u.bd.u.nameptr
                                                               : nullptr;
    // The copy lives in a shared_ptr, so copies of the ParamDefinition share one string and the
    // redirected pointer stays valid however often the definition is copied.
    if (text && *text) {
        kept.text = std::make_shared<std::string>(*text);
        *text = kept.text->c_str();
    }
    // Definitions are appended, so the order of add_param calls, not the index argument, decides
    // each parameter's position after the input at 0.
    token(ref)->type->params.push_back(kept);
    return PF_Err_NONE;
}

// Both only log the call and return record()'s code.
PF_Err abortCallback(PF_ProgPtr ref) { return record("abort", ref).code; }
PF_Err progressCallback(PF_ProgPtr ref, A_long current, A_long total) { return record("progress", ref, current, total).code; }

bool takesParamArray(PF_Cmd cmd)
{
    // These are the commands for which run builds a parameter array when the caller passes none.
    return cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_EVENT ||
           cmd == PF_Cmd_COMPLETELY_GENERAL || cmd == PF_Cmd_ARBITRARY_CALLBACK || cmd == PF_Cmd_RENDER;
}

// Pre-render and render callbacks resolve the render in progress through the host's internals.
PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time, A_long step,
                     A_u_long scale, PF_CheckoutResult* result)
{
    auto o = record("checkout_layer", ref, index, id, time, step, scale);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = token(ref)->instance;
    std::lock_guard lock(in.mutex);
    // Stores the frame the effect asked for under its checkout id; a later checkout with the same
    // id overwrites it.
    in.renderCheckoutFrames[id] = Project::layerFrame(*fx->layer, A_Time{time, scale});
    if (result) {
        *result = PF_CheckoutResult{};
        // Without a request the result covers the whole layer; the pixel aspect ratio is always
        // reported as 1:1.
        result->result_rect = req ? req->rect : PF_LRect{0, 0, fx->layer->width, fx->layer->height};
        result->max_result_rect = {0, 0, fx->layer->width, fx->layer->height};
        result->par = {1, 1};
        result->ref_width = fx->layer->width;
        result->ref_height = fx->layer->height;
    }
    return PF_Err_NONE;
}

PF_Err guidMixIn(PF_ProgPtr ref, A_u_long size, const void* buf) { return record("GuidMixInPtr", ref, size, buf).code; }

PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels)
{
    auto o = record("checkout_layer_pixels", ref, id);
    if (o.code)
        return o.code;
    HostInternals& in = host().internals();
    EffectInstance* fx = token(ref)->instance;
    std::lock_guard lock(in.mutex);
    // Pixels can only be checked out for an id that checkoutLayer registered during this render.
    auto frame = in.renderCheckoutFrames.find(id);
    if (frame == in.renderCheckoutFrames.end())
        return PF_Err_BAD_CALLBACK_PARAM;
    const A_Time& fd = fx->layer->comp->frameDuration;
    // The stored frame number times the frame duration gives the time: frame 3 with a duration of
    // 1/30 renders at 3/30 seconds. The effect's own layer is rendered.
    auto world = renderLayerFrame(*fx->layer, A_Time{frame->second * fd.value, fd.scale}, fx->layer->depth);
    *pixels = &world->layerDef();
    // Every pixel checkout is listed here, and smartRender reports the list.
    in.renderFrames.push_back(frame->second);
    // The checkout id itself, cast to a pointer, serves as the ledger key.
    host().ledger().add("layer pixels", reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
    // Moving the unique_ptr leaves the world in place, so the pointer handed out stays valid until
    // checkin; a repeated id replaces and frees the earlier world.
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
    // erase returns the count removed, so an id with no checked-out pixels fails.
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
    EffectInstance* fx = token(ref)->instance;
    std::lock_guard lock(in.mutex);
    // Created on first request and reused afterwards, so every call in one render returns the same
    // world.
    if (!in.renderOutput)
        in.renderOutput = std::make_unique<World>(fx->layer->width, fx->layer->height, fx->layer->depth);
    *output = &in.renderOutput->layerDef();
    return PF_Err_NONE;
}

// 16.16 fixed point: 1.5 becomes 98304, and lround rounds halves away from zero.
PF_Fixed toFixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }
double fromFixed(PF_Fixed v) { return v / 65536.0; }

PF_Err applyAffine(const Host::Affine& m, PF_FixedPoint* pt, bool inverse)
{
    if (!pt)
        return PF_Err_BAD_CALLBACK_PARAM;
    double x = fromFixed(pt->x), y = fromFixed(pt->y);
    // The inverse removes the translation first, then applies the inverse 2x2 matrix. With a = d =
    // 2, b = c = 0 and tx = 10, forward maps x = 5 to 20, and inverse maps 20 to (20 - 10) * 2 / 4
    // = 5.
    if (inverse) {
        const double det = m.a * m.d - m.b * m.c;
        // A singular matrix has no inverse; the point is left unchanged.
        if (det == 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        x -= m.tx;
        y -= m.ty;
        const double ix = (m.d * x - m.b * y) / det, iy = (-m.c * x + m.a * y) / det;
        pt->x = toFixed(ix);
        pt->y = toFixed(iy);
    } else {
        pt->x = toFixed(m.a * x + m.b * y + m.tx);
        pt->y = toFixed(m.c * x + m.d * y + m.ty);
    }
    return PF_Err_NONE;
}

PF_Err layerToComp(void* refcon, PF_ContextH ctx, A_long t, A_long scale, PF_FixedPoint* pt)
{
    // A null point is recorded as 0,0 and then rejected by applyAffine.
    auto o = record("layer_to_comp", refcon, ctx, t, scale, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.layerToComp, pt, false);
}
PF_Err compToLayer(void* refcon, PF_ContextH ctx, A_long t, A_long scale, PF_FixedPoint* pt)
{
    auto o = record("comp_to_layer", refcon, ctx, t, scale, pt ? pt->x : 0, pt ? pt->y : 0);
    // The same matrix as layer_to_comp, inverted, so the pair round-trips up to fixed-point
    // rounding.
    return o.code ? o.code : applyAffine(host().internals().eventSetup.layerToComp, pt, true);
}
PF_Err sourceToFrame(void* refcon, PF_ContextH ctx, PF_FixedPoint* pt)
{
    auto o = record("source_to_frame", refcon, ctx, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.sourceToFrame, pt, false);
}
PF_Err frameToSource(void* refcon, PF_ContextH ctx, PF_FixedPoint* pt)
{
    auto o = record("frame_to_source", refcon, ctx, pt ? pt->x : 0, pt ? pt->y : 0);
    return o.code ? o.code : applyAffine(host().internals().eventSetup.sourceToFrame, pt, true);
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
    // These defaults hold for calls with neither instance nor type fields filled.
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
        // Converts the layer time into units of the frame-duration scale: half a second (1/2) with
        // a scale of 30 gives floor(1 * 30 / 2) = 15.
        in.current_time = static_cast<A_long>(std::floor(static_cast<double>(t.value) * fd.scale / t.scale));
        in.total_time = static_cast<A_long>(std::floor(static_cast<double>(layer.duration.value) * fd.scale / layer.duration.scale));
        in.width = layer.width;
        in.height = layer.height;
        in.extent_hint = {0, 0, layer.width, layer.height};
        const A_Ratio& par = layer.comp->item->pixelAspect;
        in.pixel_aspect_ratio = {par.num, par.den};
    } else if (type) {
        // Type-level commands pass the type's token as the effect reference and carry no sequence
        // data.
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
    // Types made by declareEffect have no entry point, so any command sent to them throws here.
    if (!type || !type->entry)
        throw std::logic_error("run: no effect to send the command to");
    PF_InData in = makeInData(instance, type, layerTime);
    PF_OutData out{};
    // Seeding out from in means an effect that leaves these fields alone keeps its current global
    // and sequence data.
    out.global_data = in.global_data;
    out.sequence_data = in.sequence_data;
    out.num_params = in.num_params;

    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;
    // The built array holds one definition per parameter, filled at the command's time and ended
    // by a null pointer. defs is not resized afterwards, so the pointers into it stay valid.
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

    const PF_Err err = type->entry(cmd, &in, &out, params, output, extra);  // may re-enter the host
    // Kept after every command, including failed ones, so the last out record can be examined.
    lastOut_ = out;

    switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
        // The type's global data and flags are taken only from GLOBAL_SETUP.
        type->globalData = out.global_data;
        type->outFlags = out.out_flags;
        type->outFlags2 = out.out_flags2;
        type->version = out.my_version;
        break;
    case PF_Cmd_GLOBAL_SETDOWN: type->globalData = nullptr; break;
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_FLATTEN:
        if (instance)
            instance->sequenceData = out.sequence_data;
        break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        // The flat copy belongs to the host, which keeps its bytes and frees it.
        lastFlattened_.clear();
        // A returned handle that is the live sequence data is left alone; any other handle has its
        // bytes copied and is then freed.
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
        // Changes are written back only when run built the array itself; a caller's array is not
        // applied.
        if (instance && !pointers.empty())
            applyChangedParams(*instance, params);
        break;
    default: break;
    }
    return err;
}

void Host::applyChangedParams(EffectInstance& instance, PF_ParamDef** params)
{
    for (std::size_t i = 0; i < instance.params.size(); ++i) {
        // Reads one entry per instance parameter, so a supplied array must have at least that
        // many.
        PF_ParamDef& def = *params[i];
        if (!(def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE))
            continue;
        Stream& stream = instance.params[i];
        const AEGP_StreamVal2 value = paramValue(def);
        if (stream.kind == Stream::Kind::Arbitrary) {
            // When the effect returns a new handle, the stream takes it and the old one is
            // released through the effect's Dispose callback.
            if (value.arbH != stream.value.arbH) {
                PF_Handle old = stream.value.arbH;
                stream.value.arbH = value.arbH;  // the effect hands over a handle of its own making
                if (old)
                    arbDispose(instance, static_cast<int>(i), old);
            }
        } else if (stream.keys.empty())
            stream.value = value;
        else
            stream.insertKey(Project::layerCurrentTime(*instance.layer), value);
    }
}

EffectType& Host::registerEffect(const std::string& name, PF_EffectMainFunc entry)
{
    EffectType& type = internals_->effectTypes.emplace_back();
    type.name = name;
    type.entry = entry;
    // The token points back to its type so the type-level effect reference resolves.
    type.token.type = &type;
    return type;
}

void Host::setUpType(EffectType& type)
{
    if (!type.globalSetupDone) {
        // Each flag is set before its command runs, so each command is sent at most once per type,
        // even if the effect re-enters the host.
        type.globalSetupDone = true;
        run(PF_Cmd_GLOBAL_SETUP, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
    }
    if (!type.paramsSetupDone) {
        type.paramsSetupDone = true;
        // Parameter 0 is always the layer the effect is applied to; the effect adds the others.
        ParamDefinition input;
        input.def.param_type = PF_Param_LAYER;
        input.def.u.ld.dephault = PF_LayerDefault_MYSELF;
        input.name = "Input";
        type.params.push_back(input);
        run(PF_Cmd_PARAMS_SETUP, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
    }
}

EffectType& Host::declareEffect(const std::string& name, const std::vector<PF_ParamDef>& params)
{
    EffectType& type = registerEffect(name, nullptr);
    ParamDefinition input;
    input.def.param_type = PF_Param_LAYER;
    input.def.u.ld.dephault = PF_LayerDefault_MYSELF;
    input.name = "Input";
    type.params.push_back(input);
    for (const PF_ParamDef& def : params) {
        ParamDefinition p;
        p.def = def;
        // The name is read up to its first NUL.
        p.name = reinterpret_cast<const char*>(def.name);
        type.params.push_back(p);
    }
    // Marking both setups done keeps setUpType from sending commands to a type with no entry
    // point.
    type.globalSetupDone = type.paramsSetupDone = true;
    return type;
}

EffectInstance& Host::addInstance(Layer& layer, EffectType& type, const std::string& userName)
{
    auto created = std::make_unique<EffectInstance>();
    EffectInstance& fx = *created;
    fx.type = &type;
    fx.layer = &layer;
    // An empty user name falls back to the type's name.
    fx.userName = userName.empty() ? type.name : userName;
    fx.token = EffectToken{&type, &fx};
    layer.effects.push_back(std::move(created));
    for (const ParamDefinition& p : type.params) {
        Stream stream(p.name, streamKindOf(p.def.param_type));
        stream.hasData = stream.kind != Stream::Kind::NoData;
        fx.paramUi.push_back(p.def);
        // Arbitrary streams are left empty here; applyEffect and duplicateEffect fill their
        // handles through the effect.
        if (stream.kind != Stream::Kind::Arbitrary)
            stream.value = paramValue(p.def);  // the value the definition declares
        fx.params.push_back(stream);
    }
    return fx;
}

EffectInstance& Host::applyEffect(Layer& layer, EffectType& type, const std::string& userName)
{
    setUpType(type);
    EffectInstance& fx = addInstance(layer, type, userName);
    for (std::size_t i = 0; i < fx.params.size(); ++i)
        if (fx.params[i].kind == Stream::Kind::Arbitrary) {
            PF_Handle dephault = type.params[i].def.u.arb_d.dephault;
            // A parameter with a default handle gets the effect's copy of it, otherwise a new
            // handle from the effect; checkArb throws on failure, leaving the instance on its
            // layer.
            fx.params[i].value.arbH = dephault ? arbCopy(fx, static_cast<int>(i), dephault) : arbNew(fx, static_cast<int>(i));
        }
    run(PF_Cmd_SEQUENCE_SETUP, &fx);
    return fx;
}

EffectInstance& Host::duplicateEffect(EffectInstance& source)
{
    // The source is flattened first, so its sequence data is in flat form when its bytes are
    // copied.
    run(PF_Cmd_SEQUENCE_FLATTEN, &source);
    // The copied streams still hold the source's arbitrary handles until the loop below replaces
    // them.
    auto created = std::make_unique<EffectInstance>(EffectInstance{source.type, source.layer, source.userName, {}, nullptr, source.params, source.paramUi});
    EffectInstance& fx = *created;
    fx.token = EffectToken{source.type, &fx};
    source.layer->effects.push_back(std::move(created));
    for (std::size_t i = 0; i < fx.params.size(); ++i)
        if (fx.params[i].kind == Stream::Kind::Arbitrary && source.params[i].value.arbH)
            fx.params[i].value.arbH = arbCopy(source, static_cast<int>(i), source.params[i].value.arbH);
    if (source.sequenceData) {
        HandleBlock* b = internals_->block(source.sequenceData);
        // An unknown source block yields an empty handle.
        PF_Handle copy = newHandle(b ? b->bytes.size() : 0);
        if (b)
            std::memcpy(*copy, b->bytes.data(), b->bytes.size());
        fx.sequenceData = copy;
    }
    run(PF_Cmd_SEQUENCE_RESETUP, &fx);
    return fx;
}

void Host::removeEffect(EffectInstance& fx)
{
    // SEQUENCE_SETDOWN and the Dispose callbacks are sent only to types with an entry point.
    if (fx.type->entry) {  // a declared type has no effect to tell
        run(PF_Cmd_SEQUENCE_SETDOWN, &fx);
        for (std::size_t i = 0; i < fx.params.size(); ++i)
            if (fx.params[i].kind == Stream::Kind::Arbitrary && fx.params[i].value.arbH) {
                arbDispose(fx, static_cast<int>(i), fx.params[i].value.arbH);
                fx.params[i].value.arbH = nullptr;
            }
    }
    // The instance stays allocated, so effect references a plug-in kept never dangle.
    auto& effects = fx.layer->effects;
    auto it = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.get() == &fx; });
    if (it != effects.end()) {
        // The owner is moved to removedEffects, so the instance outlives its place on the layer.
        internals_->removedEffects.push_back(std::move(*it));
        effects.erase(it);
    }
}

void Host::closeProject()
{
    for (auto& item : project_.items())
        if (item->comp)
            for (auto& layer : item->comp->layers)
                while (!layer->effects.empty())
                    removeEffect(*layer->effects.back());
    for (EffectType& type : internals_->effectTypes) {
        // GLOBAL_SETDOWN goes only to types that were set up and have an entry point; resetting
        // the flag lets setUpType set them up again.
        if (type.globalSetupDone && type.entry) {
            run(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr, nullptr, std::nullopt, &type);
            type.globalSetupDone = false;
        }
        // Default arbitrary handles are freed for every type, whether or not it was ever set up.
        for (ParamDefinition& p : type.params)
            if (p.def.param_type == PF_Param_ARBITRARY_DATA && p.def.u.arb_d.dephault) {
                disposeBlock(p.def.u.arb_d.dephault, "pf handle");
                p.def.u.arb_d.dephault = nullptr;
            }
    }
}

// --- Arbitrary data -----------------------------------------------------------------------------

namespace {

PF_ArbParamsExtra arbExtra(EffectInstance& fx, int paramIndex, A_long which)
{
    PF_ArbParamsExtra extra{};
    extra.which_function = which;
    // The id and refcon come from the type's definition of that parameter.
    extra.id = static_cast<A_short>(fx.type->params[paramIndex].def.u.arb_d.id);
    extra.u.new_func_params.refconPV = fx.type->params[paramIndex].def.u.arb_d.refconPV;
    return extra;
}

void checkArb(PF_Err err, const char* what)
{
    // A failing arbitrary-data callback throws instead of returning an error.
    if (err)
        throw std::runtime_error(std::string("arbitrary-data ") + what + " failed with " + std::to_string(err));
}

} // namespace

PF_ArbitraryH Host::arbNew(EffectInstance& fx, int paramIndex)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_NEW_FUNC);
    // Stays null if the effect writes no handle.
    PF_ArbitraryH result = nullptr;
    extra.u.new_func_params.arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "New");
    return result;
}

PF_ArbitraryH Host::arbCopy(EffectInstance& fx, int paramIndex, PF_ArbitraryH source)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_COPY_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.copy_func_params.src_arbH = source;
    extra.u.copy_func_params.dst_arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Copy");
    return result;
}

void Host::arbDispose(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_DISPOSE_FUNC);
    extra.u.dispose_func_params.arbH = value;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Dispose");
}

std::string Host::arbFlatten(EffectInstance& fx, int paramIndex, PF_ArbitraryH value)
{
    PF_ArbParamsExtra size = arbExtra(fx, paramIndex, PF_Arbitrary_FLAT_SIZE_FUNC);
    A_u_long bytes = 0;
    size.u.flat_size_func_params.arbH = value;
    size.u.flat_size_func_params.flat_data_sizePLu = &bytes;
    // Two passes: the effect reports the flat size, then writes into a buffer of exactly that
    // size; a size of zero yields an empty string.
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &size), "Flat Size");
    std::string buffer(bytes, '\0');
    PF_ArbParamsExtra flatten = arbExtra(fx, paramIndex, PF_Arbitrary_FLATTEN_FUNC);
    flatten.u.flatten_func_params.arbH = value;
    flatten.u.flatten_func_params.buf_sizeLu = bytes;
    flatten.u.flatten_func_params.flat_dataPV = buffer.data();
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &flatten), "Flatten");
    return buffer;
}

PF_ArbitraryH Host::arbUnflatten(EffectInstance& fx, int paramIndex, const std::string& flat)
{
    PF_ArbParamsExtra extra = arbExtra(fx, paramIndex, PF_Arbitrary_UNFLATTEN_FUNC);
    PF_ArbitraryH result = nullptr;
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
    extra.u.unflatten_func_params.flat_dataPV = flat.data();
    extra.u.unflatten_func_params.arbPH = &result;
    checkArb(run(PF_Cmd_ARBITRARY_CALLBACK, &fx, nullptr, nullptr, &extra), "Unflatten");
    return result;
}

// --- Smart render -------------------------------------------------------------------------------

Host::RenderResult Host::smartRender(EffectInstance& fx, std::optional<A_Time> layerTime)
{
    RenderResult result;
    HostInternals& in = *internals_;
    {
        // Clears whatever the previous render left, so checkouts from one render never leak into
        // the next.
        std::lock_guard lock(in.mutex);
        in.renderCheckouts.clear();
        in.renderCheckoutFrames.clear();
        in.renderFrames.clear();
        in.renderOutput.reset();
    }
    // The lambda captures by reference; join() below returns only after the thread ends, so the
    // captured locals are still alive.
    std::thread worker([&] {
        result.thread = std::this_thread::get_id();
        PF_PreRenderInput preInput{};
        preInput.output_request.rect = {0, 0, fx.layer->width, fx.layer->height};
        // Requests all four channels over the whole layer.
        preInput.output_request.channel_mask = 0xF;
        // Any layer depth other than 16 or 32 is treated as 8 bits.
        preInput.bitdepth = static_cast<A_short>(fx.layer->depth == AEGP_WorldType_16 ? 16 : fx.layer->depth == AEGP_WorldType_32 ? 32 : 8);
        PF_PreRenderOutput preOutput{};
        PF_PreRenderCallbacks preCallbacks{checkoutLayer, guidMixIn};
        PF_PreRenderExtra pre{&preInput, &preOutput, &preCallbacks};
        result.preRenderErr = run(PF_Cmd_SMART_PRE_RENDER, &fx, nullptr, nullptr, &pre, layerTime);
        // Render runs only if pre-render succeeded.
        if (result.preRenderErr == PF_Err_NONE) {
            PF_SmartRenderInput input{};
            input.output_request = preInput.output_request;
            input.bitdepth = preInput.bitdepth;
            input.pre_render_data = preOutput.pre_render_data;
            PF_SmartRenderCallbacks callbacks{checkoutLayerPixels, checkinLayerPixels, checkoutOutput};
            PF_SmartRenderExtra render{&input, &callbacks};
            result.renderErr = run(PF_Cmd_SMART_RENDER, &fx, nullptr, nullptr, &render, layerTime);
        }
        // Pre-render data is deleted even after a failed pre-render, if the effect produced any.
        if (preOutput.delete_pre_render_data_func && preOutput.pre_render_data)
            preOutput.delete_pre_render_data_func(preOutput.pre_render_data);
    });
    worker.join();
    std::lock_guard lock(in.mutex);
    // The output is moved out, so it is null when the effect never checked one out.
    result.output = std::move(in.renderOutput);
    result.checkedOutFrames = in.renderFrames;
    return result;
}

// --- Events -------------------------------------------------------------------------------------

PF_EventExtra Host::makeEventExtra(const EventSetup& setup)
{
    // The context and refcon point at this stored copy, so the coordinate callbacks use the latest
    // setup; each new event overwrites it.
    internals_->eventSetup = setup;
    PF_EventExtra extra{};
    extra.contextH = reinterpret_cast<PF_ContextH>(&internals_->eventSetup);
    extra.e_type = setup.type;
    extra.u.do_click.screen_point = setup.screenPoint;
    extra.effect_win.index = setup.window;
    extra.effect_win.current_frame = setup.currentFrame;
    extra.cbs.refcon = &internals_->eventSetup;
    extra.cbs.layer_to_comp = layerToComp;
    extra.cbs.comp_to_layer = compToLayer;
    extra.cbs.source_to_frame = sourceToFrame;
    extra.cbs.frame_to_source = frameToSource;
    return extra;
}

PF_Err Host::event(EffectInstance& fx, const EventSetup& setup)
{
    PF_EventExtra extra = makeEventExtra(setup);
    const PF_Err err = run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra);
    // Stored after the call, so it holds whatever the effect wrote into the event record.
    lastEvent_ = extra;
    return err;
}

// --- General plug-in and hooks --------------------------------------------------------------------

A_Err Host::startGeneral(AEGP_PluginInitFuncPtr entry)
{
    AEGP_GlobalRefcon refcon = nullptr;
    return entry(basicSuite(), 1, 0, pluginId, &refcon);
}

void Host::tick()
{
    // Iterates over a copy, so hooks added or removed during a call do not disturb this pass.
    const auto hooks = internals_->idleHooks;
    for (const Hook& hook : hooks) {
        A_long sleep = 0;
        reinterpret_cast<AEGP_IdleHook>(hook.function)(nullptr, hook.refcon, &sleep);
    }
}

void Host::shutdown()
{
    const auto hooks = internals_->deathHooks;
    // The lists are cleared before the death hooks run, so hooks registered during shutdown are
    // never called and a later tick calls nothing.
    internals_->idleHooks.clear();
    internals_->deathHooks.clear();
    for (const Hook& hook : hooks)
        reinterpret_cast<AEGP_DeathHook>(hook.function)(nullptr, hook.refcon);
}

} // namespace hostsim
