// The per-instance record: value semantics, text form, render copy and saved JSON form.
#include "framework/EcwPluginData.h"

#include "utils/DynamicJson.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <limits>
#include <utility>

namespace framework {
namespace {

// These are the member names of the saved JSON object. The encoder writes a member only when it
// differs from its default, and the decoder skips keys other than these four.
constexpr const char* sessionKeyName = "sessionKey";
constexpr const char* doNotUpdateUIName = "doNotUpdateUI";
constexpr const char* extraName = "extra";
constexpr const char* resetableExtraName = "resetableExtra";

// A copy that shares no changeable value with the original. Primitives are immutable and shared.
utils::Dynamic deepCopy(const utils::Dynamic& value)
{
    // Arrays, maps and sets are rebuilt element by element and key by key, so no container is
    // shared with the source.
    switch (value.kind()) {
    case utils::Dynamic::Kind::Array: {
        utils::Dynamic::Array copy;
        for (const utils::Dynamic& element : value.toArray()) {
            copy.add(deepCopy(element));
        }
        return copy;
    }
    case utils::Dynamic::Kind::Map: {
        utils::Dynamic::Map copy;
        for (const auto& [key, entry] : value.toMap()) {
            // A map entry that holds no value keeps holding none in the copy.
            copy.put(deepCopy(key), entry ? std::optional<utils::Dynamic>(deepCopy(*entry)) : std::nullopt);
        }
        return copy;
    }
    case utils::Dynamic::Kind::Set: {
        utils::Dynamic::Set copy;
        for (const utils::Dynamic& element : value.toSet()) {
            copy.add(deepCopy(element));
        }
        return copy;
    }
    case utils::Dynamic::Kind::Primitive:
        return value;
    }
    // Reached only if kind() answers something outside the four cases; the value is then answered
    // as it is.
    return value;
}

[[noreturn]] void wrongMember(const char* name, const char* expected)
{
    throw utils::JsonException(std::string("Expected ") + expected + " for \"" + name + "\".");
}

std::int64_t readSessionKey(const utils::DynamicJson& json)
{
    // An unsigned JSON number above the signed 64-bit maximum is refused and not wrapped into a
    // negative key: 2^63 throws, while 2^63 − 1 is kept.
    if (json.is_number_unsigned()) {
        if (json.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw utils::JsonException("Value of \"sessionKey\" is out of range.");
        }
        return static_cast<std::int64_t>(json.get<std::uint64_t>());
    }
    // Anything that is not an integer, such as 1.5 or "7", throws a JsonException that names the
    // member.
    if (!json.is_number_integer()) {
        wrongMember(sessionKeyName, "an integer");
    }
    return json.get<std::int64_t>();
}

utils::Dynamic::Map readMap(const utils::DynamicJson& json, const char* name)
{
    if (!json.is_object()) {
        wrongMember(name, "an object");
    }
    return utils::decodeMap(json);
}

} // namespace

EcwPluginData::EcwPluginData(std::optional<std::int64_t> sessionKey, bool doNotUpdateUI, utils::Dynamic::Map extra,
                             utils::Dynamic::Map resetableExtra)
    : sessionKey(sessionKey), doNotUpdateUI(doNotUpdateUI), extra(std::move(extra)),
      resetableExtra(std::move(resetableExtra))
{}

// The copy shares the other record's current render snapshot, read under the other record's lock.
// Both records then point to the same immutable snapshot until either one publishes again.
EcwPluginData::EcwPluginData(const EcwPluginData& other)
    : sessionKey(other.sessionKey), doNotUpdateUI(other.doNotUpdateUI), extra(other.extra),
      resetableExtra(other.resetableExtra), renderCopy_(other.renderCopy())
{}

EcwPluginData& EcwPluginData::operator=(const EcwPluginData& other)
{
    sessionKey = other.sessionKey;
    doNotUpdateUI = other.doNotUpdateUI;
    extra = other.extra;
    resetableExtra = other.resetableExtra;
    // The other record's snapshot is read, under its own lock, before this record's lock is taken,
    // so the two locks are never held together. This also keeps self-assignment from locking one
    // mutex twice. `copy` is declared before the guard and so is destroyed after the guard
    // unlocks.
    std::shared_ptr<const EcwPluginRenderCopy> copy = other.renderCopy();
    const std::lock_guard lock(renderCopyMutex_);
    renderCopy_.swap(copy); // the replaced copy ends after the lock
    return *this;
}

// The render snapshot plays no part in equality or in the hash. Two records with equal key, flag
// and maps are equal whatever snapshot each has published.
bool operator==(const EcwPluginData& x, const EcwPluginData& y)
{
    return x.sessionKey == y.sessionKey && x.doNotUpdateUI == y.doNotUpdateUI && x.extra == y.extra &&
        x.resetableExtra == y.resetableExtra;
}

std::int32_t EcwPluginData::hashCode() const
{
    // A missing key hashes as 0, and the flag adds 1231 for true or 1237 for false. The parts are
    // folded in the order key, flag, extra, resetableExtra, so records that are equal under
    // operator== hash alike.
    std::int32_t h = sessionKey ? utils::longHashCode(*sessionKey) : 0;
    h = utils::hashStep(h, doNotUpdateUI ? 1231 : 1237);
    h = utils::hashStep(h, extra.hashCode());
    return utils::hashStep(h, resetableExtra.hashCode());
}

std::string EcwPluginData::toString() const
{
    return utils::RecordText("EcwPluginData")
        .field("sessionKey", sessionKey)
        .field("doNotUpdateUI", doNotUpdateUI)
        .field("extra", extra)
        .field("resetableExtra", resetableExtra)
        .str();
}

std::string EcwPluginData::serialize() const
{
    // This goes through the same encoder that decodeFromString pairs with, so the text reads back
    // into an equal record.
    return ecwPluginDataJson().encodeToString(*this);
}

void EcwPluginData::publishRenderCopy()
{
    // The deep copies are made outside the lock, and only the pointer swap is locked. Render
    // threads that hold the previous snapshot never see a map that main-thread code changes
    // afterwards.
    auto copy = std::make_shared<const EcwPluginRenderCopy>(
        EcwPluginRenderCopy{deepCopy(extra).toMap(), deepCopy(resetableExtra).toMap()});
    const std::lock_guard lock(renderCopyMutex_);
    renderCopy_.swap(copy); // the replaced copy ends after the lock
}

std::shared_ptr<const EcwPluginRenderCopy> EcwPluginData::renderCopy() const
{
    const std::lock_guard lock(renderCopyMutex_);
    // A shared pointer is answered, so a snapshot in use by a render stays alive after a newer one
    // replaces it.
    return renderCopy_;
}

std::string EcwPluginDataJson::encodeToString(const EcwPluginData& data) const
{
    // Default values are left out: no key, a false flag and empty maps add no member. A default
    // record therefore encodes to an object with no members.
    utils::DynamicJson object = utils::DynamicJson::object();
    if (data.sessionKey) {
        object[sessionKeyName] = *data.sessionKey;
    }
    if (data.doNotUpdateUI) {
        object[doNotUpdateUIName] = true;
    }
    if (!data.extra.isEmpty()) {
        object[extraName] = utils::encodeUntagged(data.extra);
    }
    if (!data.resetableExtra.isEmpty()) {
        object[resetableExtraName] = utils::encodeUntagged(data.resetableExtra);
    }
    return utils::toJsonText(object);
}

EcwPluginData EcwPluginDataJson::decodeFromString(std::string_view text) const
{
    const utils::DynamicJson json = utils::parseJsonText(text);
    if (!json.is_object()) {
        throw utils::JsonException("Expected a JSON object for EcwPluginData.");
    }
    // Members are read in the object's order, and a missing member keeps the default-constructed
    // value. A member of the wrong type throws: for example, {"doNotUpdateUI":1} fails as not a
    // boolean.
    EcwPluginData data;
    for (const auto& [key, value] : json.items()) {
        if (key == sessionKeyName) {
            data.sessionKey = readSessionKey(value);
        } else if (key == doNotUpdateUIName) {
            if (!value.is_boolean()) {
                wrongMember(doNotUpdateUIName, "a boolean");
            }
            data.doNotUpdateUI = value.get<bool>();
        } else if (key == extraName) {
            data.extra = readMap(value, extraName);
        } else if (key == resetableExtraName) {
            data.resetableExtra = readMap(value, resetableExtraName);
        }
    }
    return data;
}

} // namespace framework
