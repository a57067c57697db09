// Effect references, generic effect calls, the effect's layer and parameter interface updates.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstdint>
#include <cstring>

namespace hostsim {
namespace {
using namespace detail;

// Serves the effect suite, the effect's PF interface calls and three parameter utilities over the
// host's effect instances. Effect references are entries in the internals' effect table, each
// counted in the ledger and pointing at an EffectInstance. Lookups through liveEffect refuse an
// instance marked removed, so a reference that outlives its effect cannot reach it.
// PF_GetCurrentState packs a 64-bit digest from parameterState into a PF_State, and
// PF_AreStatesIdentical compares two such states byte by byte. A state therefore changes whenever
// the parameter's value, its keyframes or its chosen layer change. PF_UpdateParamUI replaces the
// stored parameter definition and, for a check box, also the stream value.
HostInternals& in()
{
    return host().internals();
}

// A digest of everything a parameter's value depends on: its stream (an arbitrary value by its flat
// form, not by its handle), or for a layer parameter the chosen layer's identity, size and content.
std::uint64_t parameterState(EffectInstance& fx, int index)
{
    // Each byte is folded in by an xor and then a multiply, so the digest depends on byte order as
    // well as content, and the same inputs always give the same value.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    const Stream& stream = fx.params[index];
    if (fx.paramUi[index].param_type == PF_Param_LAYER) {
        const Layer* layer = layerChoice(fx, static_cast<A_long>(stream.value.one_d));
        // A layer choice that resolves to no layer contributes zeros for all four facts, so every
        // unresolved choice gives the same digest.
        const A_long facts[] = {layer ? layer->id : 0, layer ? layer->width : 0, layer ? layer->height : 0,
                                layer ? layer->contentVersion : 0};
        mix(facts, sizeof facts);
        return h;
    }
    // A non-arbitrary value is hashed by its raw bytes. An arbitrary value is hashed by its
    // flattened bytes, and adds nothing when its handle is null or the effect type has no entry
    // point.
    auto mixValue = [&](const AEGP_StreamVal2& value) {
        if (stream.kind != Stream::Kind::Arbitrary)
            mix(&value, sizeof value);
        else if (value.arbH && fx.type->entry) {
            const std::string flat = host().arbFlatten(fx, index, value.arbH);
            mix(flat.data(), flat.size());
        }
    };
    mixValue(stream.value);
    // Each keyframe adds its time and its value, so moving a key or changing it alters the digest
    // even when the current value stays the same.
    for (const Keyframe& key : stream.keys) {
        mix(&key.time, sizeof key.time);
        mixValue(key.value);
    }
    return h;
}

EffectInstance* liveEffect(AEGP_EffectRefH e)
{
    EffectRef* ref = in().effects.find(e);
    // A known reference whose instance has been removed yields null, exactly like an unknown
    // reference.
    return ref && !ref->instance->removed ? ref->instance : nullptr;
}

AEGP_EffectRefH newEffectRef(EffectInstance* instance)
{
    // Each call makes a fresh ledger-counted reference, even for an instance that already has one,
    // and the reference stays counted until AEGP_DisposeEffect removes it.
    return in().effects.add<AEGP_EffectRefH>(host().ledger(), EffectRef{instance});
}

} // namespace

// Fills the effect, PF interface and parameter utility tables; every entry is wrapped by guard and
// records its call before acting.
void installEffectSuites(HostSuites& s)
{
    s.effect.AEGP_GetLayerNumEffects = guard<AegpCodes>([](AEGP_LayerH l, A_long* n) -> A_Err {
        auto o = record("AEGP_GetLayerNumEffects", l, n);
        Layer* layer = host().project().layerOf(l);
        return answerAbout(o, layer, n, [&] { return static_cast<A_long>(layer->effects.size()); });
    });
    s.effect.AEGP_GetLayerEffectByIndex =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_LayerH l, A_long index, AEGP_EffectRefH* out) -> A_Err {
            auto o = record("AEGP_GetLayerEffectByIndex", pid, l, index, out);
            // A recorded error code is returned before any lookup is done.
            if (o.code)
                return o.code;
            Layer* layer = host().project().layerOf(l);
            // The index is zero-based; an unknown layer or an index outside 0..count-1 is a
            // parameter error.
            if (!layer || index < 0 || index >= static_cast<A_long>(layer->effects.size()))
                return A_Err_PARAMETER;
            return answer(o, out, [&] { return newEffectRef(layer->effects[index].get()); });
        });
    s.effect.AEGP_EffectCallGeneric =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_EffectRefH e, const A_Time* t, PF_Cmd cmd, void* extra) -> A_Err {
            auto o = record("AEGP_EffectCallGeneric", pid, e, t, cmd, extra);
            if (o.code)
                return o.code;
            // The instance must be live, and its type must have an entry point for the command to
            // run on.
            EffectInstance* fx = liveEffect(e);
            if (!fx || !fx->type->entry)
                return A_Err_PARAMETER;
            // A null time pointer leaves when empty, so run receives no time at all rather than a
            // zero time.
            std::optional<A_Time> when;
            if (t)
                when = *t;
            // The effect's own error code of the command comes back unchanged.
            return host().run(cmd, fx, nullptr, nullptr, extra, when);
        });
    s.effect.AEGP_DisposeEffect = guard<AegpCodes>([](AEGP_EffectRefH e) -> A_Err {
        auto o = record("AEGP_DisposeEffect", e);
        if (o.code)
            return o.code;
        // Removal fails for an unknown or already disposed reference, and that becomes a parameter
        // error; the instance itself is not touched.
        return in().effects.remove(host().ledger(), e) ? A_Err_NONE : A_Err_PARAMETER;
    });

    s.pfInterface.AEGP_GetEffectLayer = guard<AegpCodes>([](PF_ProgPtr ref, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetEffectLayer", ref, l);
        // The ProgPtr must resolve to a live instance; the returned layer handle is the instance's
        // layer pointer, cast directly.
        EffectInstance* fx = in().liveInstance(ref);
        return answerAbout(o, fx, l, [&] { return reinterpret_cast<AEGP_LayerH>(fx->layer); });
    });
    s.pfInterface.AEGP_GetNewEffectForEffect =
        guard<AegpCodes>([](AEGP_PluginID pid, PF_ProgPtr ref, AEGP_EffectRefH* out) -> A_Err {
            auto o = record("AEGP_GetNewEffectForEffect", pid, ref, out);
            EffectInstance* fx = in().liveInstance(ref);
            // The reference made here is counted in the same way as one from
            // AEGP_GetLayerEffectByIndex.
            return answerAbout(o, fx, out, [&] { return newEffectRef(fx); });
        });

    s.paramUtils.PF_GetCurrentState = guard<PfCodes>([](PF_ProgPtr ref, PF_ParamIndex index, const A_Time* start,
                                                        const A_Time* duration, PF_State* state) -> PF_Err {
        auto o = record("PF_GetCurrentState", ref, index, start, duration, state);
        if (o.code)
            return o.code;
        EffectInstance* fx = in().liveInstance(ref);
        if (!fx || !state || index < 0 || index >= static_cast<A_long>(fx->params.size()))
            return PF_Err_BAD_CALLBACK_PARAM;
        // The low 32 bits go in slot 0 and the high 32 bits in slot 1; for example
        // 0x0000000100000002 gives slot 0 = 2 and slot 1 = 1. Slot 2 holds the index, so equal
        // digests of two different parameters still give different states. Slot 3 is set to zero.
        const std::uint64_t h = parameterState(*fx, index);
        (*state)[0] = static_cast<A_long>(h);
        (*state)[1] = static_cast<A_long>(h >> 32);
        (*state)[2] = index;
        (*state)[3] = 0;
        return PF_Err_NONE;
    });
    s.paramUtils.PF_AreStatesIdentical =
        guard<PfCodes>([](PF_ProgPtr ref, const PF_State* a, const PF_State* b, A_Boolean* same) -> PF_Err {
            auto o = record("PF_AreStatesIdentical", ref, a, b, same);
            if (o.code)
                return o.code;
            if (!a || !b || !same)
                return PF_Err_BAD_CALLBACK_PARAM;
            *same = std::memcmp(a, b, sizeof(PF_State)) == 0;
            return PF_Err_NONE;
        });
    s.paramUtils.PF_UpdateParamUI =
        guard<PfCodes>([](PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) -> PF_Err {
            // Only the definition's UI flags and name are logged, not the whole definition.
            auto o = record("PF_UpdateParamUI", ref, index, def ? def->ui_flags : 0, def ? def->name : nullptr);
            if (o.code)
                return o.code;
            EffectInstance* fx = in().liveInstance(ref);
            if (!fx || !def || index < 0 || index >= static_cast<A_long>(fx->paramUi.size()))
                return PF_Err_BAD_CALLBACK_PARAM;
            // The new look only: its change flags would otherwise mark the parameter changed later.
            fx->paramUi[index] = *def;
            fx->paramUi[index].uu.change_flags = 0;
            // A check box shows its value, so the host takes the value it is given.
            if (def->param_type == PF_Param_CHECKBOX)
                fx->params[index].value.one_d = def->u.bd.value ? 1.0 : 0.0;
            return PF_Err_NONE;
        });
}

} // namespace hostsim
