// What an effect instance does through the host: its name, selection, streams, generic calls, and
// finding the effect of the current command.
#include "ae/aegp/Collection.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Lock.h"
#include "ae/aegp/ParamStream.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"

#include "utils/StableReference.h"

#include <cstring>
#include <vector>

namespace ae::aegp {
namespace {

// A memory handle made by `create`, freed when `lifetime` ends.
template <class Create>
AEGP_MemHandle newMemHandle(const AEGP_MemorySuite1& memory, const utils::Lifetime& lifetime, Create&& create)
{
    // The pointer lets the disposer capture the suite by value and still reach it after this
    // function returns. The creating lambda captures by reference, which holds because allocate
    // has run it before `.resource()` is read here.
    const AEGP_MemorySuite1* suite = &memory;
    return lifetime
        .allocate(
            [&] {
                // The host writes the new handle into a slot owned by the scratch scope. The value
                // is copied out through nonNull before the scope ends.
                NativeScope scratch;
                auto* handle = scratch.allocate<AEGP_MemHandle>();
                checkAErr(create(handle));
                return nonNull(*handle);
            },
            [suite](AEGP_MemHandle handle) { checkAErr(AE_SUITE_CALL(*suite, AEGP_FreeMemHandle)(handle)); })
        .resource();
}

// The parent group of the stream of the effect's parameter `paramIndex`: the effect's own group.
AEGP_StreamRefH effectGroup(const AEGP_StreamSuite5& streams, const AEGP_DynamicStreamSuite4& dynamicStreams,
                            AEGP_PluginID pluginId, AEGP_EffectRefH effect, std::int32_t paramIndex,
                            const utils::Lifetime& lifetime)
{
    // Obtains two stream references, both freed with the lifetime: the stream of parameter
    // `paramIndex`, then its parent. The parameter stream stays registered on the same lifetime,
    // so it is still alive when the parent is requested from it.
    const AEGP_StreamRefH parameter =
        newStream(streams, lifetime, [&](AEGP_StreamRefH* out) {
            return AE_SUITE_CALL(streams, AEGP_GetNewEffectStreamByIndex)(pluginId, effect, paramIndex, out);
        }).resource();
    return newStream(streams, lifetime,
                     [&](AEGP_StreamRefH* out) {
                         return AE_SUITE_CALL(dynamicStreams, AEGP_GetNewParentStreamRef)(pluginId, parameter, out);
                     })
        .resource();
}

} // namespace

// Reads the name of the effect's own group, reached from parameter 1, so the effect needs a
// parameter at that index. The streams and the name handle are freed when the temporary lifetime
// ends, after readUtf16Handle has copied the text.
std::string Effect::name() const
{
    return withTemporaryLifetime([this](const utils::Lifetime& lifetime) {
        const AEGP_StreamRefH group =
            effectGroup(*streamSuite_, *dynamicStreamSuite_, pluginId_, toHandle(), 1, lifetime);
        const AEGP_MemHandle nameH = newMemHandle(*memorySuite_, lifetime, [&](AEGP_MemHandle* out) {
            return AE_SUITE_CALL(*streamSuite_, AEGP_GetStreamName)(pluginId_, group, 0, out);
        });
        return readUtf16Handle(*memorySuite_, nameH);
    });
}

// Turns an absent parameter back into the host's error, so callers get AfterEffectsAEGPException
// with A_Err_PARAMETER.
std::string Effect::paramName(std::int32_t index) const
{
    std::optional<std::string> name = declaredParamName(index);
    if (!name) {
        throw AfterEffectsAEGPException(A_Err_PARAMETER);
    }
    return std::move(*name);
}

// Only A_Err_PARAMETER from the stream lookup becomes an empty result. Any other lookup error is
// rethrown, and failures while reading the name always propagate.
std::optional<std::string> Effect::declaredParamName(std::int32_t index) const
{
    return withTemporaryLifetime([this, index](const utils::Lifetime& lifetime) -> std::optional<std::string> {
        AEGP_StreamRefH parameter = nullptr;
        try {
            parameter = newStream(*streamSuite_, lifetime, [&](AEGP_StreamRefH* out) {
                            return AE_SUITE_CALL(*streamSuite_, AEGP_GetNewEffectStreamByIndex)(pluginId_, toHandle(),
                                                                                                index, out);
                        }).resource();
        } catch (const AfterEffectsAEGPException& refused) {
            if (refused.code() == A_Err_PARAMETER) {
                return std::nullopt;
            }
            throw;
        }
        const AEGP_MemHandle nameH = newMemHandle(*memorySuite_, lifetime, [&](AEGP_MemHandle* out) {
            return AE_SUITE_CALL(*streamSuite_, AEGP_GetStreamName)(pluginId_, parameter, 0, out);
        });
        return readUtf16Handle(*memorySuite_, nameH);
    });
}

// Builds a collection from the composition's current selection and copies every entry into a
// vector. It then looks for an effect entry whose index equals this effect's. The collection is
// disposed when the temporary lifetime ends.
bool Effect::selected() const
{
    return withTemporaryLifetime([this](const utils::Lifetime& lifetime) {
        const auto collection = Collection::newFromCompSelection(pluginId_, *suites_, *layer_->comp(), lifetime);
        const AEGP_CollectionSuite2& suite = collection->collectionSuite();
        NativeScope scratch;
        auto* count = scratch.allocate<A_u_long>();
        checkAErr(AE_SUITE_CALL(suite, AEGP_GetCollectionNumItems)(collection->toHandle(), count));
        std::vector<AEGP_CollectionItemV2> entries;
        // One scratch entry is reused for every index. Each push_back copies it, so later host
        // writes do not change entries already stored.
        auto* entry = scratch.allocate<AEGP_CollectionItemV2>();
        for (A_u_long i = 0; i < *count; ++i) {
            checkAErr(AE_SUITE_CALL(suite, AEGP_GetCollectionItemByIndex)(collection->toHandle(), i, entry));
            entries.push_back(*entry);
        }
        for (const AEGP_CollectionItemV2& e : entries) {
            if (e.type == AEGP_CollectionItemType_EFFECT && e.u.effect.index == index_) {
                return true;
            }
        }
        return false;
    });
}

// Builds a one-entry collection naming this effect on its layer and hands it to the composition's
// setSelection. The memset zeroes the whole entry, including union bytes not set below, before
// type, layer and index are filled in.
void Effect::select() const
{
    withTemporaryLifetime([this](const utils::Lifetime& lifetime) {
        const auto collection = Collection::newCollection(pluginId_, *suites_, lifetime);
        AEGP_CollectionItemV2 entry;
        std::memset(&entry, 0, sizeof entry);
        entry.type = AEGP_CollectionItemType_EFFECT;
        entry.u.effect.layerH = layer_->toHandle();
        entry.u.effect.index = index_;
        collection->pushBack(entry);
        layer_->comp()->setSelection(*collection);
    });
}

// Calls the effect with PF_Cmd_COMPLETELY_GENERAL at the layer's current time. The block is copied
// into a std::shared_ptr and wrapped in a stable reference passed as `extra`. The temporary
// lifetime disposes that reference once the host call returns.
void Effect::callGeneric(const GenericBlock& block) const
{
    NativeScope scratch;
    const auto callGeneric = AE_SUITE_CALL(*effectSuite_, AEGP_EffectCallGeneric);
    const AEGP_EffectRefH effect = toHandle();
    auto* time = scratch.allocate<A_Time>();
    *time = layer_->currentTime().timestamp();
    withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // The reference dies with this call: the host may use `extra` only while it runs.
        void* extra = lifetime
                          .allocate([&] { return utils::newStableReference(std::make_shared<GenericBlock>(block)); },
                                    [](void* reference) { utils::disposeStableReference(reference); })
                          .resource();
        checkAErr(callGeneric(pluginId_, effect, time, PF_Cmd_COMPLETELY_GENERAL, extra));
    });
}

std::shared_ptr<ParamStream> Effect::getParamStream(std::int32_t index, const utils::Lifetime& lifetime) const
{
    const auto stream = newStream(*streamSuite_, lifetime, [&](AEGP_StreamRefH* out) {
        return AE_SUITE_CALL(*streamSuite_, AEGP_GetNewEffectStreamByIndex)(pluginId_, toHandle(), index, out);
    });
    return std::make_shared<ParamStream>(pluginId_, *suites_, layer_, index, stream);
}

// Walks from the command's effect reference to its host objects in order: an owned effect handle,
// the layer holding it, that layer's composition, and the composition's item. The effect's index
// is the position of its group stream in the parent stream. The Item, Comp and Layer wrappers get
// factories returning handles already fetched, and all share `lifetime`.
std::shared_ptr<Effect> getEffect(const SuitesProvider& suites, AEGP_PluginID pluginId, PF_ProgPtr effectRef,
                                  std::int32_t paramIndex, const utils::Lifetime& lifetime)
{
    const AEGP_PFInterfaceSuite1& pfInterface = suites.aegpPFInterfaceSuite1();
    const AEGP_EffectRefH effect = [&] {
        NativeScope scratch;
        auto* out = scratch.allocate<AEGP_EffectRefH>();
        checkAErr(AE_SUITE_CALL(pfInterface, AEGP_GetNewEffectForEffect)(pluginId, effectRef, out));
        return nonNull(*out);
    }();
    // Until the effect wrapper takes the reference, a failure must give it back to the host.
    bool owned = false;
    try {
        const AEGP_LayerH layerH = [&] {
            NativeScope scratch;
            auto* out = scratch.allocate<AEGP_LayerH>();
            checkAErr(AE_SUITE_CALL(pfInterface, AEGP_GetEffectLayer)(effectRef, out));
            return nonNull(*out);
        }();
        const AEGP_CompH compH = [&] {
            NativeScope scratch;
            auto* out = scratch.allocate<AEGP_CompH>();
            checkAErr(AE_SUITE_CALL(suites.aegpLayerSuite8(), AEGP_GetLayerParentComp)(layerH, out));
            return nonNull(*out);
        }();
        const AEGP_ItemH itemH = [&] {
            NativeScope scratch;
            auto* out = scratch.allocate<AEGP_ItemH>();
            checkAErr(AE_SUITE_CALL(suites.aegpCompSuite11(), AEGP_GetItemFromComp)(compH, out));
            return nonNull(*out);
        }();
        // The streams used to find the index live only inside this lambda. The position is copied
        // out as a plain number before they are freed.
        const std::int32_t index = withTemporaryLifetime([&](const utils::Lifetime& streams) {
            const AEGP_DynamicStreamSuite4& dynamicStreams = suites.aegpDynamicStreamSuite4();
            const AEGP_StreamRefH group =
                effectGroup(suites.aegpStreamSuite5(), dynamicStreams, pluginId, effect, paramIndex, streams);
            NativeScope scratch;
            auto* position = scratch.allocate<A_long>();
            checkAErr(AE_SUITE_CALL(dynamicStreams, AEGP_GetStreamIndexInParent)(group, position));
            return static_cast<std::int32_t>(*position);
        });
        const auto item = std::make_shared<Item>(pluginId, suites, lifetime, [itemH] { return itemH; });
        const auto comp = std::make_shared<Comp>(pluginId, suites, item, lifetime, [compH] { return compH; });
        const auto layer = std::make_shared<Layer>(pluginId, suites, comp, lifetime, [layerH] { return layerH; });
        // Effect's constructor runs this factory and so takes over disposal; it sets `owned`.
        // `owned` is captured by reference, which holds because the factory runs inside this call.
        return std::make_shared<Effect>(pluginId, suites, layer, index, lifetime, [effect, &owned] {
            owned = true;
            return effect;
        });
    } catch (...) {
        // Before the handover, the effect handle is disposed here. A failure of that disposal is
        // swallowed, so the rethrow below reports the original error.
        if (!owned) {
            try {
                checkAErr(AE_SUITE_CALL(suites.aegpEffectSuite4(), AEGP_DisposeEffect)(effect));
            } catch (...) {
                // The lookup's failure is the one to report.
            }
        }
        throw;
    }
}

} // namespace ae::aegp
