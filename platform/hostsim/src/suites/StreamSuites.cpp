// Streams of layers and effect parameters, their values, flags, expressions and keyframes.
// Arbitrary-data values go through the host's holds (ArbitraryValues): a value the plug-in hands
// over is kept, a value the host hands out is held until it comes back.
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

// Registers a copy of ref under a new handle. Each handle made here is removed only by
// AEGP_DisposeStream.
AEGP_StreamRefH newStreamRef(StreamRef ref)
{
    return in().streams.add<AEGP_StreamRefH>(host().ledger(), ref);
}

// The stream behind a live handle whose layer (and effect) still exist, or null.
StreamRef* liveStream(AEGP_StreamRefH h)
{
    StreamRef* ref = in().streams.find(h);
    // The handle stays registered after its layer dies or its effect is removed. Dispose still
    // succeeds, while every other call that goes through here refuses it. The layer pointer is
    // dereferenced without a check, so every StreamRef built in this file carries a layer.
    if (!ref || !Project::isLive(*ref->layer) || (ref->effect && ref->effect->removed))
        return nullptr;
    return ref;
}

// Only an effect parameter of Arbitrary kind counts. Its values live in the host's arbitrary
// store, keyed by effect and parameter index, not in stream->value. A layer stream of that kind
// has no effect and takes the plain path.
bool isArbitrary(const StreamRef& ref)
{
    return ref.stream && ref.stream->kind == Stream::Kind::Arbitrary && ref.effect;
}

// Comp time is converted with Project::compToLayer; every other mode is taken as layer time
// already.
A_Time toLayerTime(const StreamRef& ref, AEGP_LTimeMode mode, const A_Time& t)
{
    return mode == AEGP_LTimeMode_CompTime ? Project::compToLayer(*ref.layer, t) : t;
}

// Values of streams that hold data.
bool holdsValues(const StreamRef& ref)
{
    // A group ref from AEGP_GetNewParentStreamRef has a null stream, so it fails here like NoData
    // and Group streams do.
    return ref.stream && ref.stream->kind != Stream::Kind::NoData && ref.stream->kind != Stream::Kind::Group;
}

} // namespace

void installStreamSuites(HostSuites& s)
{
    s.stream.AEGP_GetNewLayerStream =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_LayerH l, AEGP_LayerStream which, AEGP_StreamRefH* out) -> A_Err {
            auto o = record("AEGP_GetNewLayerStream", pid, l, which, out);
            if (o.code)
                return o.code;
            Layer* layer = host().project().layerOf(l);
            if (!layer || !Project::isLive(*layer))
                return A_Err_PARAMETER;
            // A layer carries only the streams present in its map. Any other AEGP_LayerStream is
            // refused, even if the enum names it.
            auto it = layer->streams.find(which);
            if (it == layer->streams.end())
                return A_Err_PARAMETER;
            // The AEGP_LayerStream value goes into the index slot, so AEGP_GetStreamIndexInParent
            // later reports it for layer streams.
            return answer(o, out, [&] { return newStreamRef(StreamRef{&it->second, layer, nullptr, which, false}); });
        });
    s.stream.AEGP_GetNewEffectStreamByIndex = guard<AegpCodes>([](AEGP_PluginID pid, AEGP_EffectRefH e,
                                                                  PF_ParamIndex index, AEGP_StreamRefH* out) -> A_Err {
        auto o = record("AEGP_GetNewEffectStreamByIndex", pid, e, index, out);
        if (o.code)
            return o.code;
        EffectRef* effect = in().effects.find(e);
        EffectInstance* fx = effect ? effect->instance : nullptr;
        // Valid indices run from 0 to params.size() - 1, so an effect with 3 params accepts 0, 1
        // and 2 and refuses 3.
        if (!fx || fx->removed || index < 0 || index >= static_cast<A_long>(fx->params.size()))
            return A_Err_PARAMETER;
        return answer(o, out, [&] { return newStreamRef(StreamRef{&fx->params[index], fx->layer, fx, index, false}); });
    });
    s.stream.AEGP_DisposeStream = guard<AegpCodes>([](AEGP_StreamRefH h) -> A_Err {
        auto o = record("AEGP_DisposeStream", h);
        if (o.code)
            return o.code;
        // Only the handle is removed. Stream value records taken through it are tracked under the
        // handle in the ledger and are freed only by AEGP_DisposeStreamValue.
        return in().streams.remove(host().ledger(), h) ? A_Err_NONE : A_Err_PARAMETER;
    });
    s.stream.AEGP_GetStreamName =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_StreamRefH h, A_Boolean english, AEGP_MemHandle* name) -> A_Err {
            auto o = record("AEGP_GetStreamName", pid, h, english, name);
            StreamRef* ref = liveStream(h);
            return answerAbout(o, ref, name, [&] {
                // A group ref names its effect by the user's name; any other ref uses the stream's
                // own name, copied into a new mem handle as UTF-16 bytes.
                return host().newMemHandle(utf16Bytes(ref->effectGroup ? ref->effect->userName : ref->stream->name));
            });
        });
    s.stream.AEGP_GetNewStreamValue =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_StreamRefH h, AEGP_LTimeMode mode, const A_Time* t, A_Boolean pre,
                            AEGP_StreamValue2* value) -> A_Err {
            auto o = record("AEGP_GetNewStreamValue", pid, h, mode, t, pre, value);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            if (!ref || !holdsValues(*ref) || !t || !value)
                return A_Err_PARAMETER;
            const A_Time at = toLayerTime(*ref, mode, *t);
            *value = AEGP_StreamValue2{h, {}};
            if (isArbitrary(*ref)) {
                // The reader's record holds the value until it is disposed.
                value->val.arbH = in().arbitrary.valueAt(*ref->effect, ref->paramIndex, at);
                // streamValueReads is shared with AEGP_DisposeStreamValue under this mutex. The
                // store's valueAt call above runs before the lock is taken.
                std::lock_guard lock(in().mutex);
                in().streamValueReads.emplace(h, value->val.arbH);
            } else
                value->val = ref->stream->valueAt(at);
            // Every successful read, arbitrary or not, adds a ledger entry that only
            // AEGP_DisposeStreamValue removes.
            host().ledger().add("stream value", h);
            return A_Err_NONE;
        });
    s.stream.AEGP_DisposeStreamValue = guard<AegpCodes>([](AEGP_StreamValue2* value) -> A_Err {
        auto o = record("AEGP_DisposeStreamValue", value ? value->streamH : nullptr);
        if (o.code)
            return o.code;
        if (!value || !host().ledger().holds("stream value", value->streamH))
            return A_Err_PARAMETER;
        // An arbitrary read gives its hold back; any other record holds nothing.
        PF_Handle held = nullptr;
        bool found = false;
        {
            std::lock_guard lock(in().mutex);
            // One stream handle can have several reads outstanding, so the range is searched for
            // the exact arbH, and only the first match is erased.
            auto [first, last] = in().streamValueReads.equal_range(value->streamH);
            for (auto it = first; it != last; ++it)
                if (it->second == value->val.arbH) {
                    held = it->second;
                    found = true;
                    in().streamValueReads.erase(it);
                    break;
                }
        }
        // The hold is released only after the lock is dropped, so the store call never runs while
        // the mutex is held. A non-arbitrary read finds no entry and only loses its ledger entry.
        if (found)
            in().arbitrary.release(held);
        return host().ledger().remove("stream value", value->streamH) ? A_Err_NONE : A_Err_PARAMETER;
    });
    s.stream.AEGP_SetStreamValue =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_StreamRefH h, AEGP_StreamValue2* value) -> A_Err {
            auto o = record("AEGP_SetStreamValue", pid, h, value);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            if (!ref || !holdsValues(*ref) || !value)
                return A_Err_PARAMETER;
            if (isArbitrary(*ref))
                in().arbitrary.setStatic(*ref->effect, ref->paramIndex, value->val.arbH); // the host keeps it
            else
                ref->stream->value = value->val;
            return A_Err_NONE;
        });
    s.stream.AEGP_SetExpression =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_StreamRefH h, const A_UTF16Char* text) -> A_Err {
            auto o = record("AEGP_SetExpression", pid, h, text);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            if (!ref || !ref->stream || !text)
                return A_Err_PARAMETER;
            // The text is decoded and re-encoded, so the stream keeps its own copy rather than the
            // plug-in's pointer.
            ref->stream->expression = toUtf16(fromUtf16(text));
            return A_Err_NONE;
        });

    s.dynamicStream.AEGP_SetDynamicStreamFlag =
        guard<AegpCodes>([](AEGP_StreamRefH h, AEGP_DynStreamFlags flag, A_Boolean undoable, A_Boolean set) -> A_Err {
            auto o = record("AEGP_SetDynamicStreamFlag", h, flag, undoable, set);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            // A group ref has no stream and is refused.
            if (!ref || !ref->stream)
                return A_Err_PARAMETER;
            // Only the hidden flag changes anything. Other flags and the undoable argument are
            // accepted and return success without effect.
            if (flag == AEGP_DynStreamFlag_HIDDEN)
                ref->stream->hidden = set != 0;
            return A_Err_NONE;
        });
    s.dynamicStream.AEGP_GetNewParentStreamRef = guard<AegpCodes>([](AEGP_PluginID pid, AEGP_StreamRefH h,
                                                                     AEGP_StreamRefH* parent) -> A_Err {
        auto o = record("AEGP_GetNewParentStreamRef", pid, h, parent);
        if (o.code)
            return o.code;
        StreamRef* ref = liveStream(h);
        // Only effect parameters have a parent. Layer streams and refs that are already groups are
        // refused.
        if (!ref || !ref->effect || ref->effectGroup)
            return A_Err_PARAMETER;
        // The parent is a group ref: no stream, index -1 and effectGroup set, so holdsValues and
        // the keyframe calls refuse it.
        return answer(o, parent, [&] { return newStreamRef(StreamRef{nullptr, ref->layer, ref->effect, -1, true}); });
    });
    s.dynamicStream.AEGP_GetStreamIndexInParent = guard<AegpCodes>([](AEGP_StreamRefH h, A_long* index) -> A_Err {
        auto o = record("AEGP_GetStreamIndexInParent", h, index);
        StreamRef* ref = liveStream(h);
        return answerAbout(o, ref, index,
                           [&] { return ref->effectGroup ? effectIndex(*ref->effect) : ref->paramIndex; });
    });

    s.keyframe.AEGP_GetStreamNumKFs = guard<AegpCodes>([](AEGP_StreamRefH h, A_long* n) -> A_Err {
        auto o = record("AEGP_GetStreamNumKFs", h, n);
        StreamRef* ref = liveStream(h);
        // The handle is checked only when record set no code, so a recorded outcome reaches answer
        // unchanged.
        if (!o.code && (!ref || !ref->stream))
            return A_Err_PARAMETER;
        return answer(o, n, [&] { return ref->stream->keyCount(); });
    });
    s.keyframe.AEGP_GetKeyframeTime = guard<AegpCodes>([](AEGP_StreamRefH h, AEGP_KeyframeIndex index,
                                                          AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetKeyframeTime", h, index, mode, t);
        StreamRef* ref = liveStream(h);
        // Keys are indexed from 0, so a stream with 2 keys accepts 0 and 1.
        if (!o.code && (!ref || !ref->stream || index < 0 || index >= static_cast<A_long>(ref->stream->keys.size())))
            return A_Err_PARAMETER;
        return answer(o, t, [&] {
            const A_Time& key = ref->stream->keys[index].time;
            // Keys are stored in layer time; comp mode converts them back with
            // Project::layerToComp, the inverse of toLayerTime.
            return mode == AEGP_LTimeMode_CompTime ? Project::layerToComp(*ref->layer, key) : key;
        });
    });
    s.keyframe.AEGP_InsertKeyframe = guard<AegpCodes>(
        [](AEGP_StreamRefH h, AEGP_LTimeMode mode, const A_Time* t, AEGP_KeyframeIndex* index) -> A_Err {
            auto o = record("AEGP_InsertKeyframe", h, mode, t, index);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            if (!ref || !holdsValues(*ref) || !t || !index)
                return A_Err_PARAMETER;
            const A_Time at = toLayerTime(*ref, mode, *t);
            *index = isArbitrary(*ref) ? in().arbitrary.insertKey(*ref->effect, ref->paramIndex, at)
                                       : ref->stream->insertKey(at);
            return A_Err_NONE;
        });
    s.keyframe.AEGP_DeleteKeyframe = guard<AegpCodes>([](AEGP_StreamRefH h, AEGP_KeyframeIndex index) -> A_Err {
        auto o = record("AEGP_DeleteKeyframe", h, index);
        if (o.code)
            return o.code;
        StreamRef* ref = liveStream(h);
        // The bound is checked against ref->stream->keys even for arbitrary streams, whose
        // deletion then goes to the store by that index.
        if (!ref || !ref->stream || index < 0 || index >= static_cast<A_long>(ref->stream->keys.size()))
            return A_Err_PARAMETER;
        if (isArbitrary(*ref))
            in().arbitrary.deleteKey(*ref->effect, ref->paramIndex, index);
        else
            ref->stream->keys.erase(ref->stream->keys.begin() + index);
        return A_Err_NONE;
    });
    s.keyframe.AEGP_SetKeyframeValue =
        guard<AegpCodes>([](AEGP_StreamRefH h, AEGP_KeyframeIndex index, const AEGP_StreamValue2* value) -> A_Err {
            auto o = record("AEGP_SetKeyframeValue", h, index, value);
            if (o.code)
                return o.code;
            StreamRef* ref = liveStream(h);
            if (!ref || !ref->stream || !value || index < 0 || index >= static_cast<A_long>(ref->stream->keys.size()))
                return A_Err_PARAMETER;
            if (isArbitrary(*ref))
                in().arbitrary.setKey(*ref->effect, ref->paramIndex, ref->stream->keys[index].time, value->val.arbH);
            else
                ref->stream->keys[index].value = value->val;
            return A_Err_NONE;
        });
    s.keyframe.AEGP_StartAddKeyframes = guard<AegpCodes>([](AEGP_StreamRefH h, AEGP_AddKeyframesInfoH* batch) -> A_Err {
        auto o = record("AEGP_StartAddKeyframes", h, batch);
        StreamRef* ref = liveStream(h);
        if (!o.code && (!ref || !holdsValues(*ref)))
            return A_Err_PARAMETER;
        return answer(o, batch, [&] {
            // The batch copies the StreamRef, so disposing the stream handle mid-batch leaves the
            // batch working; liveness is checked again later in AEGP_AddKeyframes and
            // AEGP_EndAddKeyframes.
            return in().batches.add<AEGP_AddKeyframesInfoH>(host().ledger(), KeyframeBatch{*ref, {}});
        });
    });
    s.keyframe.AEGP_AddKeyframes =
        guard<AegpCodes>([](AEGP_AddKeyframesInfoH h, AEGP_LTimeMode mode, const A_Time* t, A_long* index) -> A_Err {
            auto o = record("AEGP_AddKeyframes", h, mode, t, index);
            if (o.code)
                return o.code;
            KeyframeBatch* b = in().batches.find(h);
            if (!b || !t || !index || (b->stream.effect && b->stream.effect->removed))
                return A_Err_PARAMETER;
            // A key given no value takes the stream's value at its time, as the stream stood before the batch.
            const A_Time layerTime = toLayerTime(b->stream, mode, *t);
            AEGP_StreamVal2 value{};
            if (isArbitrary(b->stream))
                value.arbH = in().arbitrary.copyAt(*b->stream.effect, b->stream.paramIndex, layerTime);
            else
                value = b->stream.stream->valueAt(layerTime);
            b->keys.emplace_back(layerTime, value);
            *index = static_cast<A_long>(b->keys.size() - 1);
            return A_Err_NONE;
        });
    s.keyframe.AEGP_SetAddKeyframe =
        guard<AegpCodes>([](AEGP_AddKeyframesInfoH h, A_long index, const AEGP_StreamValue2* value) -> A_Err {
            auto o = record("AEGP_SetAddKeyframe", h, index, value);
            if (o.code)
                return o.code;
            KeyframeBatch* b = in().batches.find(h);
            if (!b || !value || index < 0 || index >= static_cast<A_long>(b->keys.size()))
                return A_Err_PARAMETER;
            if (isArbitrary(b->stream)) {
                // The batch keeps the handed value instead of its own copy.
                in().arbitrary.hold(*b->stream.effect, b->stream.paramIndex, value->val.arbH);
                in().arbitrary.release(b->keys[index].second.arbH);
            }
            b->keys[index].second = value->val;
            return A_Err_NONE;
        });
    s.keyframe.AEGP_EndAddKeyframes = guard<AegpCodes>([](A_Boolean add, AEGP_AddKeyframesInfoH h) -> A_Err {
        auto o = record("AEGP_EndAddKeyframes", add, h);
        if (o.code)
            return o.code;
        KeyframeBatch* b = in().batches.find(h);
        if (!b)
            return A_Err_PARAMETER;
        // The batch is copied before removal because remove destroys the stored batch that b
        // points to.
        const KeyframeBatch batch = *b;
        in().batches.remove(host().ledger(), h);
        // If the layer died or the effect was removed during the batch, no key is inserted, but
        // every arbitrary value is still released.
        const bool live =
            Project::isLive(*batch.stream.layer) && (!batch.stream.effect || !batch.stream.effect->removed);
        // Keys go in only when add is set; with add false, plain values are dropped and arbitrary
        // holds are released.
        for (auto& [time, value] : batch.keys) {
            if (!isArbitrary(batch.stream)) {
                if (add && live)
                    batch.stream.stream->insertKey(time, value);
                continue;
            }
            if (add && live)
                in().arbitrary.setKey(*batch.stream.effect, batch.stream.paramIndex, time, value.arbH);
            in().arbitrary.release(value.arbH); // the keyframe holds it now, or nobody does
        }
        return A_Err_NONE;
    });
}

} // namespace hostsim
