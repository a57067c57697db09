// Effect instances: the owned reference and the instance's identity.
#include "ae/aegp/Effect.h"

#include "ae/HostErrors.h"

#include "utils/RecordText.h"

namespace ae::aegp {

std::string Effect::ID::toString() const
{
    return utils::RecordText("ID").field("index", index).field("layerID", layerID).str();
}

// Members are initialized in declaration order. effectSuite_, read by the disposer's capture, must
// come before handle_, and layer_ must come before id_ because `layer` has already been moved from
// when id_ is built. The effect handle is disposed through AEGP_DisposeEffect when the lifetime
// ends.
Effect::Effect(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer, std::int32_t index,
               const utils::Lifetime& lifetime, const HandleFactory& factory)
    : pluginId_(pluginId), suites_(&suites), layer_(std::move(layer)), index_(index), lifetime_(lifetime),
      effectSuite_(&suites.aegpEffectSuite4()),
      handle_(lifetime.allocate(factory,
                                [effects = effectSuite_](AEGP_EffectRefH effect) {
                                    checkAErr(AE_SUITE_CALL(*effects, AEGP_DisposeEffect)(effect));
                                })),
      streamSuite_(&suites.aegpStreamSuite5()), dynamicStreamSuite_(&suites.aegpDynamicStreamSuite4()),
      memorySuite_(&suites.aegpMemorySuite1()), id_{index, layer_->id()}
{}

} // namespace ae::aegp
