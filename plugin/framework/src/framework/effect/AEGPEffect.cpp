// The effect view outside host commands, and finding an instance again from what was kept of it.
#include "framework/effect/AEGPEffect.h"

#include "framework/AegpGlobals.h"
#include "framework/SequenceData.h"
#include "framework/effect/PFEffect.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "utils/Exceptions.h"

namespace framework::effect {

namespace {

// A suites provider that lives as long as `lifetime`: host wrappers made on it keep its address.
std::shared_ptr<ae::SuitesProvider> suitesOn(const utils::Lifetime& lifetime)
{
    auto suites = std::make_shared<ae::SuitesProvider>(aegpPicaBasicP(), lifetime);
    lifetime.defer([suites] {});
    return suites;
}

} // namespace

AEGPEffect::AEGPEffect(std::shared_ptr<ae::aegp::Effect> effect,
                       std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime)
    : effect_(std::move(effect)), storage_(std::move(storage)), lifetime_(lifetime),
      paramArray_(effect_, storage_, lifetime)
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
    if (dynamic_cast<PFEffect*>(&effect) == nullptr && dynamic_cast<AEGPEffect*>(&effect) == nullptr) {
        throw utils::IllegalStateException("Impossible branch.");
    }
    return AEGPEffectConstructorArgs(effect.id(), effect.ecwParamInfoStorage());
}

std::optional<std::shared_ptr<AEGPEffect>> getEffect(const AEGPEffectConstructorArgs& args,
                                                     const utils::Lifetime& lifetime)
{
    const auto suites = suitesOn(lifetime);
    const AEGP_PluginID pluginId = aegpPluginIdAtomic.load();
    const auto item = ae::aegp::Item::getByID(args.id.layerID.compItemID, *suites, pluginId, lifetime);
    if (!item) {
        return std::nullopt;
    }
    const auto layer = item->toComp()->getLayerById(args.id.layerID);
    if (!layer || args.id.index >= layer->numEffects()) {
        return std::nullopt;
    }
    return std::make_shared<AEGPEffect>(layer->getEffect(args.id.index), args.ecwParamInfoStorage, lifetime);
}

} // namespace framework::effect
