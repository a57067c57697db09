// Project items of the host. Every wrapper of a host project object (item, composition, layer,
// effect, stream, collection) fetches its host handle once, in its constructor, through a handle
// factory, and ties it to a lifetime: handles the host owns are only bound, handles the plug-in must
// dispose are released when the lifetime ends. Afterwards every use of the handle fails with
// "Resource has been already released.". Wrappers are held by std::shared_ptr; the ids are what
// other code keeps between host calls.
#pragma once

#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"

#include "hostsdk/General.h"
#include "utils/Dimensions.h"
#include "utils/Lifetime.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ae::aegp {

class Comp;

using MissingFieldException = utils::MissingFieldException;

// The host's id of a project item, known as Item::ID. Defined before the item: clang cannot use the
// member initializer of a type nested in a class that is still being defined, as the item's kept id
// would.
struct ItemID {
    std::int32_t id = 0;

    static constexpr const char* serialName = "io.corvane.ae.aegp.Item.ID";

    friend constexpr bool operator==(const ItemID&, const ItemID&) = default;
    constexpr std::int32_t hashCode() const { return id; }
    // "/item-12".
    std::string toString() const { return "/item-" + std::to_string(id); }
};

class Item : public std::enable_shared_from_this<Item> {
public:
    using ID = ItemID;

    using HandleFactory = std::function<AEGP_ItemH()>;

    Item(AEGP_PluginID pluginId, const SuitesProvider& suites, const utils::Lifetime& lifetime,
         const HandleFactory& factory);

    // Kept after the first successful read.
    ID id() const;
    AEGP_ItemType type() const;
    bool isComp() const;

    utils::Dimensions dimensions() const;
    // Numerator / denominator in single precision; a zero denominator gives an infinity or NaN.
    float pixelAspectRatio() const;

    // The composition view; does not consult isComp (a null composition handle is a null-reference error).
    std::shared_ptr<Comp> toComp();
    AEGP_ItemH toRawHandle() const { return handle_.resource(); }

    AEGP_PluginID pluginId() const { return pluginId_; }
    const SuitesProvider& suites() const { return *suites_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }
    const AEGP_ItemSuite9& itemSuite() const { return *itemSuite_; }

    // The item of the open project with that id, or null; scans the project's items in order.
    static std::shared_ptr<Item> getByID(ID id, const SuitesProvider& suites, AEGP_PluginID pluginId,
                                         const utils::Lifetime& lifetime);
    // The host's active item, or null.
    static std::shared_ptr<Item> getActive(const SuitesProvider& suites, AEGP_PluginID pluginId,
                                           const utils::Lifetime& lifetime);

private:
    AEGP_PluginID pluginId_;
    const SuitesProvider* suites_;
    utils::Lifetime lifetime_;
    utils::Allocated<AEGP_ItemH> handle_;
    const AEGP_ItemSuite9* itemSuite_;
    Kept<ID> id_;
    Kept<AEGP_ItemType> type_;
    Kept<bool> isComp_;
};

// {"id": 12}; reading fails with MissingFieldException without "id".
void to_json(nlohmann::json& json, const Item::ID& id);
void from_json(const nlohmann::json& json, Item::ID& id);
void to_json(nlohmann::ordered_json& json, const Item::ID& id);
void from_json(const nlohmann::ordered_json& json, Item::ID& id);

} // namespace ae::aegp

template <>
struct std::hash<ae::aegp::Item::ID> : utils::HashCodeHasher {};
