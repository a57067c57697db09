// The camera source values, their stored JSON form and the handler of the "Source Backend" parameter.
#include "components/camera/CameraSource.h"

#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"
#include "utils/RecordText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <set>

namespace solidwatch::actions::camera {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view familyName = "io.corvane.solidwatch.actions.camera.CameraSource";
constexpr const char* layerIdKey = "layerID";
constexpr const char* idKey = "id";
constexpr const char* compItemIdKey = "compItemID";
// The form's objects: the source, its layer id and the layer id's composition item.
constexpr int formDepth = 3;

[[noreturn]] void fail(const std::string& message)
{
    throw utils::JsonException(message);
}

// Strict JSON into a tree; an object or array opened below the form's depth, and a member repeated
// within one object, stop the parse at once.
Json parseStrictly(std::string_view text)
{
    // One set of seen member names per nesting level: an object opened at depth d clears slot d +
    // 1, the slot its own members are checked against. In the form, the source's members go to
    // slot 1, the layer id's to slot 2 and the composition item's to slot 3, and anything opened
    // at depth 3 fails.
    std::array<std::set<std::string>, formDepth + 1> keysOfOpenObjects;
    const auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            if (depth >= formDepth) {
                fail("A camera source nests no deeper than " + std::to_string(formDepth) + " levels.");
            }
            // Sibling objects at one level share a slot, so a new object must not count its
            // predecessor's names as repeats.
            keysOfOpenObjects[static_cast<std::size_t>(depth) + 1].clear();
        } else if (event == Json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keysOfOpenObjects[static_cast<std::size_t>(depth)].insert(key).second) {
                fail("The member '" + key + "' occurs twice in one object.");
            }
        }
        // Every value is kept; rejection happens only by throwing.
        return true;
    };
    try {
        // Exceptions are on and comments are refused, so bad syntax throws rather than yielding a
        // discarded value.
        return Json::parse(text, check, true, false);
    } catch (const Json::exception& e) {
        // The library's own parse errors are rethrown with their message as a JsonException.
        fail(e.what());
    }
}

const Json& requireObject(const Json& json, std::string_view serialName)
{
    if (!json.is_object()) {
        fail("Expected a JSON object for '" + std::string(serialName) + "', found " + json.dump() + ".");
    }
    return json;
}

const Json& requireMember(const Json& object, const char* key, std::string_view serialName)
{
    const auto member = object.find(key);
    if (member == object.end()) {
        throw utils::MissingFieldException(key, std::string(serialName));
    }
    return *member;
}

// Rejects the first member whose name is not in keys, and an empty object passes. Required members
// are checked separately, so this only bounds what may appear.
void refuseOtherMembers(const Json& object, std::initializer_list<std::string_view> keys, std::string_view serialName)
{
    for (const auto& [key, value] : object.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            throw utils::UnknownFieldException(key, std::string(serialName));
        }
    }
}

// The "id" member: an integer literal in the 32-bit range.
std::int32_t readId(const Json& object, std::string_view serialName)
{
    const Json& id = requireMember(object, idKey, serialName);
    constexpr auto smallest = std::numeric_limits<std::int32_t>::min();
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();
    // An unsigned literal can only overflow upward, and a signed one on either side. Floats,
    // strings and other kinds are neither, so they fail. For example, 2147483648 fails, -5 fits,
    // and 3.0 fails although it is whole.
    const bool fits = id.is_number_unsigned()
        ? id.get<std::uint64_t>() <= static_cast<std::uint64_t>(largest)
        : id.is_number_integer() && id.get<std::int64_t>() >= smallest && id.get<std::int64_t>() <= largest;
    if (!fits) {
        fail("Expected a 32-bit integer for '" + std::string(idKey) + "' of '" + std::string(serialName) + "', found " +
             id.dump() + ".");
    }
    return static_cast<std::int32_t>(id.get<std::int64_t>());
}

// Unknown members are refused at both levels before any id is read, so they are reported ahead of
// a bad id. The form {"id": 5, "compItemID": {"id": 7}} gives layer 5 of item 7.
ae::aegp::Layer::ID readLayerId(const Json& json)
{
    const std::string_view layerName = ae::aegp::Layer::ID::serialName;
    const std::string_view itemName = ae::aegp::Item::ID::serialName;
    const Json& layer = requireObject(json, layerName);
    refuseOtherMembers(layer, {idKey, compItemIdKey}, layerName);
    const Json& item = requireObject(requireMember(layer, compItemIdKey, layerName), itemName);
    refuseOtherMembers(item, {idKey}, itemName);
    ae::aegp::Layer::ID id;
    id.id = readId(layer, layerName);
    id.compItemID.id = readId(item, itemName);
    return id;
}

} // namespace

// Built once and shared; decoding returns this same pointer, which is what lets callers recognise
// the custom source by comparing pointers.
const std::shared_ptr<CameraSource>& CameraSource::custom()
{
    static const std::shared_ptr<CameraSource> value(new Custom);
    return value;
}

const std::shared_ptr<CameraSource>& CameraSource::active()
{
    static const std::shared_ptr<CameraSource> value(new Active);
    return value;
}

// Custom and Active hash to constants at the bottom of the 32-bit range, one apart.
std::int32_t CameraSource::Custom::hashCode() const
{
    return std::numeric_limits<std::int32_t>::min();
}

std::int32_t CameraSource::Active::hashCode() const
{
    return std::numeric_limits<std::int32_t>::min() + 1;
}

// Only another Camera with an equal layer id matches, so Custom and Active never do.
bool CameraSource::Camera::equals(const CameraSource& other) const
{
    const Camera* camera = other.asCamera();
    return camera != nullptr && camera->layerID == layerID;
}

std::string CameraSource::Camera::toString() const
{
    return utils::RecordText("Camera").field("layerID", layerID).str();
}

// The type member comes first, since the ordered JSON keeps insertion order. Only a Camera adds
// its layer id, written in that id's own JSON form.
std::string CameraSourceJson::encodeToString(const CameraSource& source) const
{
    Json json = Json::object();
    json[std::string(discriminator)] = source.serialName();
    if (const CameraSource::Camera* camera = source.asCamera()) {
        json[layerIdKey] = camera->layerID;
    }
    return json.dump();
}

std::shared_ptr<CameraSource> CameraSourceJson::decodeFromString(std::string_view text) const
{
    // The order of checks fixes which error a bad text reports: syntax and nesting first, then
    // object shape, then a string type member, then the members allowed for that type.
    const Json json = parseStrictly(text);
    requireObject(json, familyName);
    const std::string type(discriminator);
    const Json& tag = requireMember(json, type.c_str(), familyName);
    if (!tag.is_string()) {
        fail("Expected a string for '" + type + "' of '" + std::string(familyName) + "', found " + tag.dump() + ".");
    }
    const std::string& name = tag.get_ref<const std::string&>();
    // Custom and Active take no other member and yield the shared instances, never new ones.
    if (name == CameraSource::Custom::tag || name == CameraSource::Active::tag) {
        refuseOtherMembers(json, {discriminator}, name);
        return name == CameraSource::Custom::tag ? CameraSource::custom() : CameraSource::active();
    }
    if (name == CameraSource::Camera::tag) {
        refuseOtherMembers(json, {discriminator, layerIdKey}, name);
        // A Camera needs exactly its layer id and is built afresh on each decode.
        return std::make_shared<CameraSource::Camera>(readLayerId(requireMember(json, layerIdKey, name)));
    }
    fail("'" + name + "' is not a type of '" + std::string(familyName) + "'.");
}

// A single codec, built on first use and shared by every caller.
const CameraSourceJson& cameraSourceJson()
{
    static const CameraSourceJson json;
    return json;
}

} // namespace solidwatch::actions::camera

namespace components::camera {
namespace {

// A null handle is refused with a NullReferenceException rather than encoded.
const CameraSource& requireValue(const CameraSourceArbitraryParamHandler::Value& value)
{
    if (!value) {
        throw utils::NullReferenceException("The camera source parameter holds no value.");
    }
    return *value;
}

} // namespace

// Two nulls are equal, and a null never equals a value; otherwise the sources' own equals decides.
ae::arbitrary::Order CameraSourceArbitraryParamHandler::compare(const Value& a, const Value& b)
{
    const bool equal = a && b ? a->equals(*b) : a == b;
    return equal ? ae::arbitrary::Order::Equal : ae::arbitrary::Order::NotEqual;
}

CameraSourceArbitraryParamHandler::Value CameraSourceArbitraryParamHandler::deserialize(std::string_view text)
{
    return solidwatch::actions::camera::cameraSourceJson().decodeFromString(text);
}

// The serialized text's length plus one byte, so a 30-character text gives 31. A null value
// throws, through serialize.
std::uint32_t CameraSourceArbitraryParamHandler::flatSize(const Value& value)
{
    return static_cast<std::uint32_t>(serialize(value).size() + 1);
}

std::string CameraSourceArbitraryParamHandler::serialize(const Value& value)
{
    return solidwatch::actions::camera::cameraSourceJson().encodeToString(requireValue(value));
}

} // namespace components::camera
