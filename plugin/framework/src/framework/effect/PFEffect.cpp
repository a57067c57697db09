// The effect view inside one host command.
#include "framework/effect/PFEffect.h"

#include "framework/AegpGlobals.h"
#include "framework/SequenceData.h"

#include "utils/Exceptions.h"

namespace framework::effect {

PFEffect::PFEffect(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                   std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime,
                   Purpose purpose)
    : inData_(inData), outData_(outData), params_(&params), storage_(std::move(storage)), lifetime_(lifetime),
      suites_(inData.picaBasicP(), lifetime), purpose_(purpose)
{}

// Read from the command's input data, not from the layer.
ae::LayerFrame PFEffect::currentLayerFrame()
{
    return ae::currentLayerFrame(inData_);
}

float PFEffect::pixelAspectRatio()
{
    const PF_RationalScale ratio = inData_.pixelAspectRatio();
    // Numerator over denominator, e.g. 10/11 gives about 0.909.
    return static_cast<float>(ratio.num) / static_cast<float>(ratio.den);
}

std::shared_ptr<ae::aegp::Effect> PFEffect::hostEffect()
{
    // Resolved at most once per view. Later calls return the kept effect.
    return hostEffect_.get([this] {
        // The effect's suites provider is made on first use and bound to the view's lifetime.
        if (!effectSuites_) {
            effectSuites_ = std::make_unique<ae::SuitesProvider>(inData_.picaBasicP(), lifetime_);
        }
        const AEGP_PluginID pluginId = aegpPluginIdAtomic.load();
        PF_ProgPtr effectRef = inData_.effectRef();
        if (!effectRef) {
            throw utils::NullReferenceException();
        }
        // The anchor's host index identifies this effect to the AEGP lookup. Without it the effect
        // can't be found.
        const auto anchor = storage_->byParamId.find(params::ParamId::Companion::ecwAeAnchor());
        if (anchor == storage_->byParamId.end()) {
            throw utils::NullReferenceException();
        }
        return ae::aegp::getEffect(*effectSuites_, pluginId, effectRef, anchor->second.index, lifetime_);
    });
}

param::ParamArray& PFEffect::paramArray()
{
    // Built on first use. Building it calls hostEffect(), so the first paramArray() call also
    // resolves the host effect.
    return *paramArray_.get(
        [this] { return std::make_shared<param::PFParamArray>(suites_, *params_, storage_, hostEffect(), lifetime_); });
}

std::shared_ptr<EcwPluginData> PFEffect::pluginData()
{
    return pluginData_.get([this] { return ecwPluginData(inData_); });
}

std::shared_ptr<EcwPluginData> PFEffect::liveData()
{
    // Render commands may only read the render copy. Any other purpose gets the live record.
    if (purpose_ == Purpose::Render) {
        throw utils::IllegalStateException(
            "The instance's live data can't be used while rendering; read its render copy.");
    }
    return pluginData();
}

std::shared_ptr<const EcwPluginRenderCopy> PFEffect::renderCopy()
{
    const RenderSource source = renderSource_.get([this] { return renderSourceOf(inData_); });
    // A live record supplies its current copy. Otherwise the copy kept in the render source is
    // used.
    return source.record ? source.record->renderCopy() : source.copy;
}

EffectScheduler PFEffect::scheduler()
{
    // Scheduler state lives under its key in the resetable extra, created as an empty map on first
    // use.
    const utils::Dynamic value = resetableExtra().getOrPut(EffectScheduler::Companion::effectSchedulerKey(),
                                                           [] { return utils::Dynamic(utils::Dynamic::Map()); });
    return EffectScheduler(value.toMap());
}

} // namespace framework::effect
