// Project items: construction, kept properties, lookups and the id's stored form.
#include "ae/aegp/Item.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"

#include <nlohmann/json.hpp>

namespace ae::aegp {

// The handle comes from factory through lifetime.bind, which ties the host handle to that
// lifetime. The item suite is looked up once here and reused by every query.
Item::Item(AEGP_PluginID pluginId, const SuitesProvider& suites, const utils::Lifetime& lifetime,
           const HandleFactory& factory)
    : pluginId_(pluginId), suites_(&suites), lifetime_(lifetime), handle_(lifetime.bind(factory)),
      itemSuite_(&suites.aegpItemSuite9())
{}

Item::ID Item::id() const
{
    // The host query runs inside id_.get, which hands back the ID; type_ and isComp_ use the same
    // pattern.
    return id_.get([this] {
        A_long id = 0;
        checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_GetItemID)(toRawHandle(), &id));
        return ID{id};
    });
}

AEGP_ItemType Item::type() const
{
    return type_.get([this] {
        AEGP_ItemType type{};
        checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_GetItemType)(toRawHandle(), &type));
        return type;
    });
}

bool Item::isComp() const
{
    // Derived from type(), so it needs no host call of its own.
    return isComp_.get([this] { return type() == AEGP_ItemType_COMP; });
}

utils::Dimensions Item::dimensions() const
{
    A_long width = 0;
    A_long height = 0;
    checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_GetItemDimensions)(toRawHandle(), &width, &height));
    return utils::Dimensions{width, height};
}

float Item::pixelAspectRatio() const
{
    A_Ratio ratio{0, 0};
    checkAErr(AE_SUITE_CALL(*itemSuite_, AEGP_GetItemPixelAspectRatio)(toRawHandle(), &ratio));
    // For example, a ratio of 10/11 gives about 0.909.
    return static_cast<float>(ratio.num) / static_cast<float>(ratio.den);
}

std::shared_ptr<Comp> Item::toComp()
{
    // The comp handle is asked for inside the factory, using this item's handle. shared_from_this
    // requires that the item is already owned by a shared_ptr, and passing it lets the Comp hold
    // the item.
    const AEGP_CompSuite11* compSuite = &suites_->aegpCompSuite11();
    return std::make_shared<Comp>(pluginId_, *suites_, shared_from_this(), lifetime_, [this, compSuite] {
        AEGP_CompH comp = nullptr;
        checkAErr(AE_SUITE_CALL(*compSuite, AEGP_GetCompFromItem)(toRawHandle(), &comp));
        return nonNull(comp);
    });
}

// Searches only the project at index 0, walking its items from first to next until an item's ID
// equals id. Returns nullptr when there is no project or no match.
std::shared_ptr<Item> Item::getByID(ID id, const SuitesProvider& suites, AEGP_PluginID pluginId,
                                    const utils::Lifetime& lifetime)
{
    AEGP_ProjectH project = nullptr;
    checkAErr(AE_SUITE_CALL(suites.aegpProjSuite6(), AEGP_GetProjectByIndex)(0, &project));
    if (!project) {
        return nullptr;
    }
    const AEGP_ItemSuite9& items = suites.aegpItemSuite9();
    AEGP_ItemH item = nullptr;
    checkAErr(AE_SUITE_CALL(items, AEGP_GetFirstProjItem)(project, &item));
    while (item) {
        A_long candidate = 0;
        checkAErr(AE_SUITE_CALL(items, AEGP_GetItemID)(item, &candidate));
        if (candidate == id.id) {
            // The factory just returns the handle found during the walk.
            return std::make_shared<Item>(pluginId, suites, lifetime, [item] { return item; });
        }
        AEGP_ItemH next = nullptr;
        checkAErr(AE_SUITE_CALL(items, AEGP_GetNextProjItem)(project, item, &next));
        item = next;
    }
    return nullptr;
}

std::shared_ptr<Item> Item::getActive(const SuitesProvider& suites, AEGP_PluginID pluginId,
                                      const utils::Lifetime& lifetime)
{
    AEGP_ItemH item = nullptr;
    checkAErr(AE_SUITE_CALL(suites.aegpItemSuite9(), AEGP_GetActiveItem)(&item));
    if (!item) {
        return nullptr;
    }
    return std::make_shared<Item>(pluginId, suites, lifetime, [item] { return item; });
}

namespace {

template <class Json>
void write(Json& json, const Item::ID& id)
{
    // Written as an object with one key; for example, ID{42} becomes {"id":42}.
    json = Json::object();
    json["id"] = id.id;
}

template <class Json>
void read(const Json& json, Item::ID& id)
{
    // A non-object, or an object without "id", fails with MissingFieldException. An "id" that is
    // present but not a number fails inside nlohmann's get.
    if (!json.is_object() || !json.contains("id")) {
        throw MissingFieldException("id", Item::ID::serialName);
    }
    id.id = json.at("id").template get<std::int32_t>();
}

} // namespace

// The json and ordered_json overloads share the templated write and read, so both give the same
// shape.
void to_json(nlohmann::json& json, const Item::ID& id)
{
    write(json, id);
}
void from_json(const nlohmann::json& json, Item::ID& id)
{
    read(json, id);
}
void to_json(nlohmann::ordered_json& json, const Item::ID& id)
{
    write(json, id);
}
void from_json(const nlohmann::ordered_json& json, Item::ID& id)
{
    read(json, id);
}

} // namespace ae::aegp
