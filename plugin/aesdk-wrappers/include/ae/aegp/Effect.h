// An effect instance applied to a layer, and its identity.
#pragma once

#include "ae/aegp/Layer.h"

namespace ae::aegp {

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

    // Owns the reference the factory returns and disposes it when the lifetime ends.
    Effect(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer, std::int32_t index,
           const utils::Lifetime& lifetime, const HandleFactory& factory);

    const ID& id() const { return id_; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }
    std::int32_t index() const { return index_; }
    AEGP_EffectRefH toHandle() const { return handle_.resource(); }

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }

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

} // namespace ae::aegp

template <>
struct std::hash<ae::aegp::Effect::ID> : utils::HashCodeHasher {};
