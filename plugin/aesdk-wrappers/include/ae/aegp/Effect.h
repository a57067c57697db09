// An effect instance applied to a layer, and its identity.
#pragma once

#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/Params.h"
#include "ae/aegp/Layer.h"

#include <optional>
#include <string>

namespace ae::aegp {

class ParamStream;

class Effect {
public:
    // An effect's 0-based position among its layer's effects, and the layer's id.
    struct ID {
        std::int32_t index = 0;
        Layer::ID layerID;

        friend constexpr bool operator==(const ID&, const ID&) = default;
        constexpr std::int32_t hashCode() const { return utils::hashStep(index, layerID.hashCode()); }
        // "ID(index=2, layerID=ID(id=7, compItemID=/item-3))".
        std::string toString() const;
    };

    using HandleFactory = std::function<AEGP_EffectRefH()>;
    // Work run inside an effect command of the instance, with that command's records and lifetime.
    // It crosses the host as a stable reference (utils/StableReference.h) to a GenericBlock.
    using GenericBlock = std::function<void(const InData&, const OutData&, Params&, const utils::Lifetime&)>;

    // Owns the reference the factory returns and disposes it when the lifetime ends.
    Effect(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer, std::int32_t index,
           const utils::Lifetime& lifetime, const HandleFactory& factory);

    const ID& id() const { return id_; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }
    std::int32_t index() const { return index_; }
    AEGP_EffectRefH toHandle() const { return handle_.resource(); }

    // The instance's name as Effect Controls shows it (a name the user gave included); asks the host
    // on every read.
    std::string name() const;
    // The name of the parameter at the host's `index` as the effect declared it; asks the host on
    // every read. An index the instance lacks raises the host's error.
    std::string paramName(std::int32_t index) const;
    // The same, or none when the instance has no parameter at `index`: the host refuses that
    // parameter's stream with its parameter error. Every other host failure is raised.
    std::optional<std::string> declaredParamName(std::int32_t index) const;
    // Whether the composition's selection holds an effect entry with this index; the entry's layer is
    // not compared.
    bool selected() const;
    // Makes this effect the composition's whole selection.
    void select() const;
    // Has the host run `block` inside a Completely General command of the instance at the layer's
    // current time, and returns after it ran. What the block raises stays inside that command; a
    // failing host call raises its host error. A released wrapper fails before the host is called.
    void callGeneric(const GenericBlock& block) const;
    // The stream of the parameter at the host's `index`, fetched now and disposed with `lifetime`.
    std::shared_ptr<ParamStream> getParamStream(std::int32_t index, const utils::Lifetime& lifetime) const;

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }
    // The suite records taken when the effect was made.
    const AEGP_EffectSuite4& effectSuite() const { return *effectSuite_; }
    const AEGP_StreamSuite5& streamSuite() const { return *streamSuite_; }
    const AEGP_DynamicStreamSuite4& dynamicStreamSuite() const { return *dynamicStreamSuite_; }
    const AEGP_MemorySuite1& memorySuite() const { return *memorySuite_; }

private:
    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    std::shared_ptr<Layer> layer_;
    std::int32_t index_;
    utils::Lifetime lifetime_;
    const AEGP_EffectSuite4* effectSuite_;
    utils::Allocated<AEGP_EffectRefH> handle_;
    const AEGP_StreamSuite5* streamSuite_;
    const AEGP_DynamicStreamSuite4* dynamicStreamSuite_;
    const AEGP_MemorySuite1* memorySuite_;
    ID id_;
};

// The effect of the current effect command (`effectRef`, the in-data's effect reference) with the
// chain of wrappers item, composition, layer, effect on `lifetime`. `paramIndex` is the host index of
// a top-level parameter of the instance; its stream's parent tells the effect's index.
std::shared_ptr<Effect> getEffect(const SuitesProvider& suites, AEGP_PluginID pluginId, PF_ProgPtr effectRef,
                                  std::int32_t paramIndex, const utils::Lifetime& lifetime);

} // namespace ae::aegp

template <>
struct std::hash<ae::aegp::Effect::ID> : utils::HashCodeHasher {};
