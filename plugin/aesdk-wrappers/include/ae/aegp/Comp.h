// Compositions: frame duration, layers, current time, new null and camera layers, selection.
#pragma once

#include "ae/aegp/Item.h"
#include "ae/aegp/Layer.h"

#include <string_view>

namespace ae::aegp {

class Collection;

class Comp : public std::enable_shared_from_this<Comp> {
public:
    using HandleFactory = std::function<AEGP_CompH()>;

    Comp(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Item> item,
         const utils::Lifetime& lifetime, const HandleFactory& factory);

    const std::shared_ptr<Item>& item() const { return item_; }

    // As the host reports it, not reduced.
    A_Time frameDuration() const;
    std::int32_t numLayers() const;
    // Moves the current time of the composition's item; the time's mode is not passed.
    void setTime(const CompTime& time);
    // The layer at a 0-based index (0 on top); the index is left to the host to check.
    std::shared_ptr<Layer> getLayerByIndex(std::int32_t index);
    // The layer with the id's host layer id, or null when finding it fails in any ordinary way. The
    // id's composition item is not compared.
    std::shared_ptr<Layer> getLayerById(const Layer::ID& id);
    // A new null layer of zero duration in the time scale of the item's current time.
    std::shared_ptr<Layer> createNull(std::string_view name);
    std::shared_ptr<Layer> createCamera(std::string_view name);
    // Replaces the selection with the collection's entries.
    void setSelection(const Collection& collection);
    AEGP_CompH toHandle() const { return handle_.resource(); }

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }
    const AEGP_ItemSuite9& itemSuite() const { return *itemSuite_; }
    const AEGP_CompSuite11& compSuite() const { return *compSuite_; }
    const AEGP_LayerSuite8& layerSuite() const { return *layerSuite_; }

private:
    std::shared_ptr<Layer> makeLayer(const Layer::HandleFactory& factory);

    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    std::shared_ptr<Item> item_;
    utils::Lifetime lifetime_;
    utils::Allocated<AEGP_CompH> handle_;
    const AEGP_ItemSuite9* itemSuite_;
    const AEGP_CompSuite11* compSuite_;
    const AEGP_LayerSuite8* layerSuite_;
};

} // namespace ae::aegp
