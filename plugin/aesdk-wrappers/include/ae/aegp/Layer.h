// Layers of a composition: identity, times, names, flags, effects and the camera view.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Item.h"

#include <utility>

namespace ae::aegp {

class Comp;
class Effect;
class Camera;
class World;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    // A layer's host id together with the item of its composition.
    struct ID {
        std::int32_t id = 0;
        Item::ID compItemID;

        static constexpr const char* serialName = "io.corvane.ae.aegp.Layer.ID";

        friend constexpr bool operator==(const ID&, const ID&) = default;
        constexpr std::int32_t hashCode() const { return utils::hashStep(id, compItemID.hashCode()); }
        // "ID(id=5, compItemID=/item-12)".
        std::string toString() const;
    };

    using HandleFactory = std::function<AEGP_LayerH()>;

    // Reads the layer's id and object type from the host.
    Layer(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Comp> comp,
          const utils::Lifetime& lifetime, const HandleFactory& factory);

    const ID& id() const { return id_; }
    bool isCamera() const { return isCamera_; }
    const std::shared_ptr<Comp>& comp() const { return comp_; }

    LayerTime currentTime();
    LayerTime inPoint();
    // In point + duration (the duration is read first), in a common time scale.
    LayerTime outPoint();
    // (layer name, source name).
    std::pair<std::string, std::string> layerNames() const;
    // Gives the layer an own name (the source keeps its name).
    void setName(std::string_view name);
    // The pixel size of the composition that holds the layer, not the layer's own.
    utils::Dimensions compositionSize() const;
    // The project item the layer shows, on the layer's lifetime; null when it shows none.
    std::shared_ptr<Item> sourceItem() const;
    void setIs3d(bool is3d);
    std::int32_t numEffects() const;
    // The effect at `index`, on the layer's lifetime.
    std::shared_ptr<Effect> getEffect(std::int32_t index);
    // Renders the layer at `frame`; the world lives until `lifetime` ends.
    World getWorld(LayerFrame frame, const utils::Lifetime& lifetime);
    AEGP_LayerFlags flags() const;
    // Does not check isCamera.
    Camera toCamera();
    AEGP_LayerH toHandle() const { return handle_.resource(); }

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }
    // The suite records taken when the layer was made, for code that calls the host about it.
    const AEGP_LayerSuite8& layerSuite() const { return *layerSuite_; }
    const AEGP_MemorySuite1& memorySuite() const { return *memorySuite_; }
    const AEGP_EffectSuite4& effectSuite() const { return *effectSuite_; }

    // The layer with that id, or null when its composition or the layer is gone.
    static std::shared_ptr<Layer> getByID(const ID& id, AEGP_PluginID pluginId, const SuitesProvider& suites,
                                          const utils::Lifetime& lifetime);

private:
    A_Time readTime(A_Err (*read)(AEGP_LayerH, AEGP_LTimeMode, A_Time*), const char* name) const;

    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    std::shared_ptr<Comp> comp_;
    utils::Lifetime lifetime_;
    utils::Allocated<AEGP_LayerH> handle_;
    const AEGP_LayerSuite8* layerSuite_;
    const AEGP_MemorySuite1* memorySuite_;
    const AEGP_EffectSuite4* effectSuite_;
    const AEGP_RenderSuite5* renderSuite_;
    const AEGP_LayerRenderOptionsSuite2* renderOptionsSuite_;
    ID id_;
    bool isCamera_;
};

// The sum of two host times: the same scale adds values (wrapping in 32 bits); otherwise both go
// over a common scale, (s / gcd(s, t)) × t. A zero scale among differing ones is an arithmetic error.
A_Time addTimes(A_Time inPoint, A_Time duration);

// {"id": 5, "compItemID": {"id": 12}}; reading fails with MissingFieldException naming a missing key.
void to_json(nlohmann::json& json, const Layer::ID& id);
void from_json(const nlohmann::json& json, Layer::ID& id);
void to_json(nlohmann::ordered_json& json, const Layer::ID& id);
void from_json(const nlohmann::ordered_json& json, Layer::ID& id);

} // namespace ae::aegp

template <>
struct std::hash<ae::aegp::Layer::ID> : utils::HashCodeHasher {};
