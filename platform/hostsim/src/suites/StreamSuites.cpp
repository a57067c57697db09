// Streams of layers and effect parameters, their values, flags, expressions and keyframes.
#include "../HostInternals.h"
#include "../SuiteCommon.h"
#include "../Text.h"

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}
Layer* layer(AEGP_LayerH h)
{
    return reinterpret_cast<Layer*>(h);
}

AEGP_StreamRefH newStreamRef(StreamRef ref)
{
    return reinterpret_cast<AEGP_StreamRefH>(&in().keep(in().streamRefs, "stream", ref));
}

A_Time toLayerTime(const StreamRef& ref, AEGP_LTimeMode mode, const A_Time& t)
{
    return mode == AEGP_LTimeMode_CompTime ? Project::compToLayer(*ref.layer, t) : t;
}

// Stores a new arbitrary value in a stream, copying (or adopting) it and disposing the old one.
void replaceArbitrary(StreamRef& ref, PF_Handle incoming)
{
    Host& h = host();
    const bool effectAnswers = ref.effect && ref.effect->type->entry; // declared types have no callbacks
    PF_Handle kept = incoming;
    if (effectAnswers && !h.adoptArbitraryValues && incoming)
        kept = h.arbCopy(*ref.effect, ref.paramIndex, incoming);
    PF_Handle old = ref.stream->value.arbH;
    ref.stream->value.arbH = kept;
    if (effectAnswers && old && old != kept)
        h.arbDispose(*ref.effect, ref.paramIndex, old);
}

} // namespace

AEGP_StreamRefH makeStreamRef(const StreamRef& ref)
{
    return newStreamRef(ref);
}

void installStreamSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.stream, AEGP_STREAM_SUITE5_FUNCTIONS);
    s.stream.AEGP_GetNewLayerStream = [](AEGP_PluginID pid, AEGP_LayerH l, AEGP_LayerStream which,
                                         AEGP_StreamRefH* out) -> A_Err {
        auto o = record("AEGP_GetNewLayerStream", pid, l, which, out);
        if (o.code)
            return o.code;
        auto it = layer(l)->streams.find(which);
        if (it == layer(l)->streams.end())
            return A_Err_PARAMETER;
        return answer(o, out, [&] { return newStreamRef(StreamRef{&it->second, layer(l), nullptr, which, false}); });
    };
    s.stream.AEGP_GetEffectNumParamStreams = [](AEGP_EffectRefH e, A_long* n) -> A_Err {
        return answer(record("AEGP_GetEffectNumParamStreams", e, n), n,
                      [&] { return static_cast<A_long>(reinterpret_cast<EffectRef*>(e)->instance->params.size()); });
    };
    s.stream.AEGP_GetNewEffectStreamByIndex = [](AEGP_PluginID pid, AEGP_EffectRefH e, PF_ParamIndex index,
                                                 AEGP_StreamRefH* out) -> A_Err {
        auto o = record("AEGP_GetNewEffectStreamByIndex", pid, e, index, out);
        if (o.code)
            return o.code;
        EffectInstance* fx = reinterpret_cast<EffectRef*>(e)->instance;
        if (index < 0 || index >= static_cast<A_long>(fx->params.size()))
            return A_Err_PARAMETER;
        return answer(o, out, [&] { return newStreamRef(StreamRef{&fx->params[index], fx->layer, fx, index, false}); });
    };
    s.stream.AEGP_DisposeStream = [](AEGP_StreamRefH h) -> A_Err {
        auto o = record("AEGP_DisposeStream", h);
        if (o.code)
            return o.code;
        return in().drop(in().streamRefs, "stream", h) ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.stream.AEGP_GetStreamName = [](AEGP_PluginID pid, AEGP_StreamRefH h, A_Boolean english,
                                     AEGP_MemHandle* name) -> A_Err {
        auto o = record("AEGP_GetStreamName", pid, h, english, name);
        if (o.code)
            return o.code;
        return answer(o, name, [&] {
            StreamRef* ref = in().stream(h);
            return host().newMemHandle(utf16Bytes(ref->effectGroup ? ref->effect->userName : ref->stream->name));
        });
    };
    s.stream.AEGP_GetNewStreamValue = [](AEGP_PluginID pid, AEGP_StreamRefH h, AEGP_LTimeMode mode, const A_Time* t,
                                         A_Boolean pre, AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_GetNewStreamValue", pid, h, mode, *t, pre, value);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        if (!ref->stream || ref->stream->kind == Stream::Kind::NoData || ref->stream->kind == Stream::Kind::Group)
            return A_Err_PARAMETER;
        *value = AEGP_StreamValue2{h, ref->stream->valueAt(toLayerTime(*ref, mode, *t))};
        host().ledger().add("stream value", h);
        return A_Err_NONE;
    };
    s.stream.AEGP_DisposeStreamValue = [](AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_DisposeStreamValue", value ? value->streamH : nullptr);
        if (o.code)
            return o.code;
        return value && host().ledger().remove("stream value", value->streamH) ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.stream.AEGP_SetStreamValue = [](AEGP_PluginID pid, AEGP_StreamRefH h, AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_SetStreamValue", pid, h, value);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        if (ref->stream->kind == Stream::Kind::Arbitrary) {
            try {
                replaceArbitrary(*ref, value->val.arbH);
            } catch (const std::exception&) {
                return A_Err_GENERIC; // the effect's Copy or Dispose failed
            }
        } else
            ref->stream->value = value->val;
        return A_Err_NONE;
    };
    s.stream.AEGP_SetExpression = [](AEGP_PluginID pid, AEGP_StreamRefH h, const A_UTF16Char* text) -> A_Err {
        auto o = record("AEGP_SetExpression", pid, h, text);
        if (o.code)
            return o.code;
        in().stream(h)->stream->expression = toUtf16(fromUtf16(text));
        return A_Err_NONE;
    };
    s.stream.AEGP_GetExpression = [](AEGP_PluginID pid, AEGP_StreamRefH h, AEGP_MemHandle* text) -> A_Err {
        auto o = record("AEGP_GetExpression", pid, h, text);
        if (o.code)
            return o.code;
        *text = host().newMemHandle(utf16Bytes(toUtf8(in().stream(h)->stream->expression)));
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.dynamicStream, AEGP_DYNAMIC_STREAM_SUITE4_FUNCTIONS);
    s.dynamicStream.AEGP_SetDynamicStreamFlag = [](AEGP_StreamRefH h, AEGP_DynStreamFlags flag, A_Boolean undoable,
                                                   A_Boolean set) -> A_Err {
        auto o = record("AEGP_SetDynamicStreamFlag", h, flag, undoable, set);
        if (o.code)
            return o.code;
        if (flag == AEGP_DynStreamFlag_HIDDEN)
            in().stream(h)->stream->hidden = set != 0;
        return A_Err_NONE;
    };
    s.dynamicStream.AEGP_GetNewParentStreamRef = [](AEGP_PluginID pid, AEGP_StreamRefH h,
                                                    AEGP_StreamRefH* parent) -> A_Err {
        auto o = record("AEGP_GetNewParentStreamRef", pid, h, parent);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        if (!ref->effect || ref->effectGroup)
            return A_Err_PARAMETER;
        return answer(o, parent, [&] { return newStreamRef(StreamRef{nullptr, ref->layer, ref->effect, -1, true}); });
    };
    s.dynamicStream.AEGP_GetStreamIndexInParent = [](AEGP_StreamRefH h, A_long* index) -> A_Err {
        auto o = record("AEGP_GetStreamIndexInParent", h, index);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        *index = ref->effectGroup ? effectIndex(*ref->effect) : ref->paramIndex;
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.keyframe, AEGP_KEYFRAME_SUITE4_FUNCTIONS);
    s.keyframe.AEGP_GetStreamNumKFs = [](AEGP_StreamRefH h, A_long* n) -> A_Err {
        return answer(record("AEGP_GetStreamNumKFs", h, n), n, [&] { return in().stream(h)->stream->keyCount(); });
    };
    s.keyframe.AEGP_GetKeyframeTime = [](AEGP_StreamRefH h, AEGP_KeyframeIndex index, AEGP_LTimeMode mode,
                                         A_Time* t) -> A_Err {
        auto o = record("AEGP_GetKeyframeTime", h, index, mode, t);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        if (index < 0 || index >= static_cast<A_long>(ref->stream->keys.size()))
            return A_Err_PARAMETER;
        const A_Time& key = ref->stream->keys[index].time;
        *t = mode == AEGP_LTimeMode_CompTime ? Project::layerToComp(*ref->layer, key) : key;
        return A_Err_NONE;
    };
    s.keyframe.AEGP_InsertKeyframe = [](AEGP_StreamRefH h, AEGP_LTimeMode mode, const A_Time* t,
                                        AEGP_KeyframeIndex* index) -> A_Err {
        auto o = record("AEGP_InsertKeyframe", h, mode, *t, index);
        if (o.code)
            return o.code;
        StreamRef* ref = in().stream(h);
        *index = ref->stream->insertKey(toLayerTime(*ref, mode, *t));
        return A_Err_NONE;
    };
    s.keyframe.AEGP_DeleteKeyframe = [](AEGP_StreamRefH h, AEGP_KeyframeIndex index) -> A_Err {
        auto o = record("AEGP_DeleteKeyframe", h, index);
        if (o.code)
            return o.code;
        auto& keys = in().stream(h)->stream->keys;
        if (index < 0 || index >= static_cast<A_long>(keys.size()))
            return A_Err_PARAMETER;
        keys.erase(keys.begin() + index);
        return A_Err_NONE;
    };
    s.keyframe.AEGP_SetKeyframeValue = [](AEGP_StreamRefH h, AEGP_KeyframeIndex index,
                                          const AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_SetKeyframeValue", h, index, value);
        if (o.code)
            return o.code;
        auto& keys = in().stream(h)->stream->keys;
        if (index < 0 || index >= static_cast<A_long>(keys.size()))
            return A_Err_PARAMETER;
        keys[index].value = value->val;
        return A_Err_NONE;
    };
    s.keyframe.AEGP_StartAddKeyframes = [](AEGP_StreamRefH h, AEGP_AddKeyframesInfoH* batch) -> A_Err {
        return answer(record("AEGP_StartAddKeyframes", h, batch), batch, [&] {
            KeyframeBatch& created = in().keep(in().batches, "keyframe batch", KeyframeBatch{in().stream(h), {}});
            return reinterpret_cast<AEGP_AddKeyframesInfoH>(&created);
        });
    };
    s.keyframe.AEGP_AddKeyframes = [](AEGP_AddKeyframesInfoH h, AEGP_LTimeMode mode, const A_Time* t,
                                      A_long* index) -> A_Err {
        auto o = record("AEGP_AddKeyframes", h, mode, *t, index);
        if (o.code)
            return o.code;
        auto* b = reinterpret_cast<KeyframeBatch*>(h);
        // A key given no value takes the stream's value at its time, as the stream stood before the batch.
        const A_Time layerTime = toLayerTime(*b->stream, mode, *t);
        b->keys.emplace_back(layerTime, b->stream->stream->valueAt(layerTime));
        *index = static_cast<A_long>(b->keys.size() - 1);
        return A_Err_NONE;
    };
    s.keyframe.AEGP_SetAddKeyframe = [](AEGP_AddKeyframesInfoH h, A_long index,
                                        const AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_SetAddKeyframe", h, index, value);
        if (o.code)
            return o.code;
        auto* b = reinterpret_cast<KeyframeBatch*>(h);
        if (index < 0 || index >= static_cast<A_long>(b->keys.size()))
            return A_Err_PARAMETER;
        b->keys[index].second = value->val;
        return A_Err_NONE;
    };
    s.keyframe.AEGP_EndAddKeyframes = [](A_Boolean add, AEGP_AddKeyframesInfoH h) -> A_Err {
        auto o = record("AEGP_EndAddKeyframes", add, h);
        if (o.code)
            return o.code;
        auto* b = reinterpret_cast<KeyframeBatch*>(h);
        if (add)
            for (auto& [time, value] : b->keys)
                b->stream->stream->insertKey(time, value);
        in().drop(in().batches, "keyframe batch", b);
        return A_Err_NONE;
    };
}

} // namespace hostsim
