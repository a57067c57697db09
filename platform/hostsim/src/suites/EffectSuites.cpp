// Effect references, generic effect calls, the effect's layer and parameter interface updates.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstdint>
#include <cstring>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}

// A digest of everything a parameter's value depends on: its stream, or for a layer parameter the
// chosen layer's identity, size and content version.
std::uint64_t parameterState(EffectInstance& fx, int index)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    const Stream& stream = fx.params[index];
    if (fx.paramUi[index].param_type == PF_Param_LAYER) {
        const Layer* layer = layerChoice(fx, static_cast<A_long>(stream.value.one_d));
        const A_long facts[] = {layer ? layer->id : 0, layer ? layer->width : 0, layer ? layer->height : 0,
                                layer ? layer->contentVersion : 0};
        mix(facts, sizeof facts);
        return h;
    }
    mix(&stream.value, sizeof stream.value);
    for (const Keyframe& key : stream.keys) {
        mix(&key.time, sizeof key.time);
        mix(&key.value, sizeof key.value);
    }
    return h;
}
Layer* layer(AEGP_LayerH h)
{
    return reinterpret_cast<Layer*>(h);
}
EffectInstance* instanceOf(AEGP_EffectRefH h)
{
    return reinterpret_cast<EffectRef*>(h)->instance;
}

AEGP_EffectRefH newEffectRef(EffectInstance* instance)
{
    return reinterpret_cast<AEGP_EffectRefH>(&in().keep(in().effectRefs, "effect reference", EffectRef{instance}));
}

} // namespace

void installEffectSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.effect, AEGP_EFFECT_SUITE4_FUNCTIONS);
    s.effect.AEGP_GetLayerNumEffects = [](AEGP_LayerH l, A_long* n) -> A_Err {
        return answer(record("AEGP_GetLayerNumEffects", l, n), n,
                      [&] { return static_cast<A_long>(layer(l)->effects.size()); });
    };
    s.effect.AEGP_GetLayerEffectByIndex = [](AEGP_PluginID pid, AEGP_LayerH l, AEGP_EffectIndex index,
                                             AEGP_EffectRefH* out) -> A_Err {
        auto o = record("AEGP_GetLayerEffectByIndex", pid, l, index, out);
        if (o.code)
            return o.code;
        auto& effects = layer(l)->effects;
        if (index < 0 || index >= static_cast<A_long>(effects.size()))
            return A_Err_PARAMETER;
        return answer(o, out, [&] { return newEffectRef(effects[index].get()); });
    };
    s.effect.AEGP_EffectCallGeneric = [](AEGP_PluginID pid, AEGP_EffectRefH e, const A_Time* t, PF_Cmd cmd,
                                         void* extra) -> A_Err {
        auto o = record("AEGP_EffectCallGeneric", pid, e, t ? *t : A_Time{0, 1}, cmd, extra);
        if (o.code)
            return o.code;
        EffectInstance* fx = instanceOf(e);
        if (!fx || !fx->type->entry)
            return A_Err_PARAMETER;
        std::optional<A_Time> when;
        if (t)
            when = *t;
        // The effect's own error code of the command comes back unchanged.
        return host().run(cmd, fx, nullptr, nullptr, extra, when);
    };
    s.effect.AEGP_DisposeEffect = [](AEGP_EffectRefH e) -> A_Err {
        auto o = record("AEGP_DisposeEffect", e);
        if (o.code)
            return o.code;
        return in().drop(in().effectRefs, "effect reference", e) ? A_Err_NONE : A_Err_PARAMETER;
    };

    HOSTSIM_FILL_STUBS(s.pfInterface, AEGP_PF_INTERFACE_SUITE1_FUNCTIONS);
    s.pfInterface.AEGP_GetEffectLayer = [](PF_ProgPtr ref, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetEffectLayer", ref, l);
        if (o.code)
            return o.code;
        if (!ref || !tokenOf(ref)->instance)
            return A_Err_PARAMETER;
        return answer(o, l, [&] { return reinterpret_cast<AEGP_LayerH>(tokenOf(ref)->instance->layer); });
    };
    s.pfInterface.AEGP_GetNewEffectForEffect = [](AEGP_PluginID pid, PF_ProgPtr ref, AEGP_EffectRefH* out) -> A_Err {
        auto o = record("AEGP_GetNewEffectForEffect", pid, ref, out);
        if (o.code)
            return o.code;
        if (!ref || !tokenOf(ref)->instance)
            return A_Err_PARAMETER;
        return answer(o, out, [&] { return newEffectRef(tokenOf(ref)->instance); });
    };
    s.pfInterface.AEGP_ConvertEffectToCompTime = [](PF_ProgPtr ref, A_long what, A_u_long scale, A_Time* t) -> A_Err {
        auto o = record("AEGP_ConvertEffectToCompTime", ref, what, scale, t);
        if (o.code)
            return o.code;
        if (!ref || !tokenOf(ref)->instance)
            return A_Err_PARAMETER;
        *t = Project::layerToComp(*tokenOf(ref)->instance->layer, A_Time{what, scale});
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.paramUtils, PF_PARAM_UTILS_SUITE3_FUNCTIONS);
    s.paramUtils.PF_GetCurrentState = [](PF_ProgPtr ref, PF_ParamIndex index, const A_Time* start,
                                         const A_Time* duration, PF_State* state) -> PF_Err {
        auto o = record("PF_GetCurrentState", ref, index, start, duration, state);
        if (o.code)
            return o.code;
        EffectInstance* fx = ref ? tokenOf(ref)->instance : nullptr;
        if (!fx || !state || index < 0 || index >= static_cast<A_long>(fx->params.size()))
            return PF_Err_BAD_CALLBACK_PARAM;
        const std::uint64_t h = parameterState(*fx, index);
        (*state)[0] = static_cast<A_long>(h);
        (*state)[1] = static_cast<A_long>(h >> 32);
        (*state)[2] = index;
        (*state)[3] = 0;
        return PF_Err_NONE;
    };
    s.paramUtils.PF_AreStatesIdentical = [](PF_ProgPtr ref, const PF_State* a, const PF_State* b,
                                            A_Boolean* same) -> PF_Err {
        auto o = record("PF_AreStatesIdentical", ref, a, b, same);
        if (o.code)
            return o.code;
        if (!a || !b || !same)
            return PF_Err_BAD_CALLBACK_PARAM;
        *same = std::memcmp(a, b, sizeof(PF_State)) == 0;
        return PF_Err_NONE;
    };
    s.paramUtils.PF_UpdateParamUI = [](PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) -> PF_Err {
        auto o = record("PF_UpdateParamUI", ref, index, def ? def->ui_flags : 0, def ? def->name : nullptr);
        if (o.code)
            return o.code;
        EffectInstance* fx = ref ? tokenOf(ref)->instance : nullptr;
        if (!fx || !def || index < 0 || index >= static_cast<A_long>(fx->paramUi.size()))
            return PF_Err_BAD_CALLBACK_PARAM;
        fx->paramUi[index] = *def;
        return PF_Err_NONE;
    };
}

} // namespace hostsim
