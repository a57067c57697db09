// The effect view outside host commands, and finding an instance again from what was kept of it.
#include "framework/effect/AEGPEffect.h"

#include "framework/AegpGlobals.h"
#include "framework/DuplicateDetection.h"
#include "framework/InstanceObjects.h"
#include "framework/SequenceData.h"
#include "framework/ecw/ParamInfoStorage.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/effect/PFEffect.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "utils/Exceptions.h"

#include <vector>

namespace framework::effect {

namespace {

// A suites provider that lives as long as `lifetime`: host wrappers made on it keep its address.
std::shared_ptr<ae::SuitesProvider> suitesOn(const utils::Lifetime& lifetime)
{
    auto suites = std::make_shared<ae::SuitesProvider>(aegpPicaBasicP(), lifetime);
    lifetime.defer([suites] {});
    return suites;
}

// Whether the host effect is one of this framework: its parameter at the anchor's index is the
// anchor. Another plug-in's effect is never sent a generic call meant for this one's; one that has no
// parameter at that index is another plug-in's too. Any other host failure is raised: taken for
// another plug-in's effect, it would lose the instance.
bool isOfThisFramework(const ae::aegp::Effect& effect, const ecw::EcwParamInfoStorage& storage)
{
    return effect.declaredParamName(ecw::hostIndexOf(storage, params::ParamId::Companion::ecwAeAnchor())) ==
        anchorParamName;
}

// What a generic call of an effect finds of its token: the live record's, or, while its data is flat,
// the token of the record flattened into that very handle.
struct TokenRead {
    std::optional<std::int64_t> live;
    std::optional<std::int64_t> flat;
};

// The instance's token read inside a generic call of it, made when `make` and its live record has
// none. A failure to read the data is the call's failure.
TokenRead tokenInside(const ae::aegp::Effect& effect, bool make)
{
    TokenRead read;
    effect.callGeneric([&](const ae::InData& inData, const ae::OutData&, ae::Params&, const utils::Lifetime&) {
        const std::shared_ptr<EcwPluginData> record = liveEcwPluginData(inData);
        if (!record) {
            read.flat = tokenFlattenedInto(inData.sequenceData.getValue());
            return;
        }
        read.live = make ? std::optional<std::int64_t>(instanceTokenOrNew(record->resetableExtra))
                         : instanceToken(record->resetableExtra);
    });
    return read;
}

// The effect of the layer whose data holds a kept instance's token, live or flat. Asks where the
// token was found last first, since nothing has moved in most calls, then every other effect; the
// position where it is found is kept for the next call.
struct TokenSearch {
    std::shared_ptr<ae::aegp::Effect> holder;
    bool flat = false;
};

TokenSearch effectHoldingToken(ae::aegp::Layer& layer, const AEGPEffectConstructorArgs& args)
{
    const std::int32_t count = layer.numEffects();
    const std::int32_t last = args.lastFoundAt();
    std::vector<std::int32_t> order;
    if (last >= 0 && last < count) {
        order.push_back(last);
    }
    for (std::int32_t index = 0; index < count; ++index) {
        if (index != last) {
            order.push_back(index);
        }
    }
    for (const std::int32_t index : order) {
        std::shared_ptr<ae::aegp::Effect> effect = layer.getEffect(index);
        if (!isOfThisFramework(*effect, *args.ecwParamInfoStorage)) {
            continue;
        }
        const TokenRead read = tokenInside(*effect, false);
        if (read.live == args.token || read.flat == args.token) {
            args.noteFoundAt(index);
            return TokenSearch{std::move(effect), !read.live};
        }
    }
    return {};
}

} // namespace

FoundInstance findInstance(const AEGPEffectConstructorArgs& args, const utils::Lifetime& lifetime)
{
    const auto suites = suitesOn(lifetime);
    const AEGP_PluginID pluginId = aegpPluginIdAtomic.load();
    const auto item = ae::aegp::Item::getByID(args.id.layerID.compItemID, *suites, pluginId, lifetime);
    if (!item) {
        return {};
    }
    const auto layer = item->toComp()->getLayerById(args.id.layerID);
    if (!layer) {
        return {};
    }
    if (args.token) {
        TokenSearch search = effectHoldingToken(*layer, args);
        if (!search.holder) {
            return {};
        }
        if (search.flat) {
            return FoundInstance{nullptr, InstanceState::Flat};
        }
        return FoundInstance{
            std::make_shared<AEGPEffect>(std::move(search.holder), args.ecwParamInfoStorage, lifetime, args.token),
            InstanceState::Found};
    }
    if (args.id.index >= layer->numEffects()) {
        return {};
    }
    return FoundInstance{
        std::make_shared<AEGPEffect>(layer->getEffect(args.id.index), args.ecwParamInfoStorage, lifetime),
        InstanceState::Found};
}

AEGPEffect::AEGPEffect(std::shared_ptr<ae::aegp::Effect> effect,
                       std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime,
                       std::optional<std::int64_t> token)
    : effect_(std::move(effect)), storage_(std::move(storage)), lifetime_(lifetime),
      paramArray_(effect_, storage_, lifetime), token_(token)
{}

ae::LayerFrame AEGPEffect::currentLayerFrame()
{
    return effect_->layer()->currentTime().toLayerFrame();
}

std::int32_t AEGPEffect::width()
{
    return effect_->layer()->compositionSize().width;
}

std::int32_t AEGPEffect::height()
{
    return effect_->layer()->compositionSize().height;
}

float AEGPEffect::pixelAspectRatio()
{
    return effect_->layer()->comp()->item()->pixelAspectRatio();
}

EffectScheduler AEGPEffect::scheduler()
{
    throw utils::NotImplementedError();
}

utils::Dynamic::Map AEGPEffect::readExtra() const
{
    std::optional<utils::Dynamic::Map> slot;
    effect_->callGeneric([&slot](const ae::InData& inData, const ae::OutData&, ae::Params&, const utils::Lifetime&) {
        slot = ecwPluginData(inData)->extra;
    });
    if (!slot) {
        throw utils::NullReferenceException();
    }
    return *slot;
}

AEGPEffectConstructorArgs sublimate(Effect& effect)
{
    if (dynamic_cast<PFEffect*>(&effect) != nullptr) {
        return AEGPEffectConstructorArgs(effect.id(), effect.ecwParamInfoStorage());
    }
    if (const auto* outside = dynamic_cast<AEGPEffect*>(&effect)) {
        return AEGPEffectConstructorArgs(effect.id(), effect.ecwParamInfoStorage(), outside->token());
    }
    throw utils::IllegalStateException("Impossible branch.");
}

AEGPEffectConstructorArgs keptIdentity(Effect& effect)
{
    const AEGPEffectConstructorArgs args = sublimate(effect);
    if (args.token) {
        return args;
    }
    std::optional<std::int64_t> token;
    if (auto* inside = dynamic_cast<PFEffect*>(&effect)) {
        token = instanceTokenOrNew(inside->resetableExtra());
    } else {
        token = tokenInside(*static_cast<AEGPEffect&>(effect).hostEffect(), true).live;
    }
    if (!token) {
        throw utils::NullReferenceException("The effect's data is not live.");
    }
    return AEGPEffectConstructorArgs(args.id, args.ecwParamInfoStorage, token);
}

bool sameInstance(const AEGPEffectConstructorArgs& a, const AEGPEffectConstructorArgs& b)
{
    return a.token && b.token ? *a.token == *b.token : a.id == b.id;
}

std::optional<std::shared_ptr<AEGPEffect>> getEffect(const AEGPEffectConstructorArgs& args,
                                                     const utils::Lifetime& lifetime)
{
    std::shared_ptr<AEGPEffect> found = findInstance(args, lifetime).effect;
    if (!found) {
        return std::nullopt;
    }
    return found;
}

std::shared_ptr<AEGPEffect> requireEffect(const AEGPEffectConstructorArgs& args, const utils::Lifetime& lifetime)
{
    std::optional<std::shared_ptr<AEGPEffect>> found = getEffect(args, lifetime);
    if (!found) {
        throw InstanceGoneException();
    }
    return std::move(*found);
}

InstanceState instanceState(const AEGPEffectConstructorArgs& args)
{
    return utils::withTemporaryLifetime(
        [&args](const utils::Lifetime& lifetime) { return findInstance(args, lifetime).state; });
}

} // namespace framework::effect
