// Storage, conversions, equality, hash and text of the dynamic values.
#include "utils/Dynamic.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include "KeyedHash.h"

#include <bit>

namespace utils {

// Each node type holds the content of one kind, and a Dynamic refers to its node through node_.
// The toArray, toMap, toSet and toPrimitive views wrap that same node_, so a change made through a
// view's content() appears through every Dynamic sharing the node, even though content() is const.
struct Dynamic::ArrayNode : Node {
    ArrayNode() : Node(Kind::Array) {}
    std::vector<Dynamic> content;
};

struct Dynamic::MapNode : Node {
    MapNode() : Node(Kind::Map) {}
    Map::Content content;
};

struct Dynamic::SetNode : Node {
    SetNode() : Node(Kind::Set) {}
    Set::Content content;
};

struct Dynamic::PrimitiveNode : Node {
    explicit PrimitiveNode(PrimitiveFields f) : Node(Kind::Primitive), fields(std::move(f)) {}
    PrimitiveFields fields;
};

namespace {

// All five fields must match. Floats compare as bit patterns, so a NaN equals only a NaN with the
// same bits, and 0.0 differs from -0.0.
bool sameFields(const PrimitiveFields& x, const PrimitiveFields& y)
{
    return x.string == y.string && x.intValue == y.intValue && x.longValue == y.longValue &&
        floatBits(x.floatValue) == floatBits(y.floatValue) && x.boolValue == y.boolValue;
}

// An absent map value hashes to 0.
std::int32_t optionalHash(const std::optional<Dynamic>& value)
{
    return value ? value->hashCode() : 0;
}

} // namespace

// --- conversions ---

Dynamic::Map Dynamic::toMap() const
{
    // A value of another kind is refused rather than reinterpreted. The returned Map wraps this
    // value's node, so changes through it are seen here.
    if (kind() != Kind::Map) {
        throw IllegalStateException("Can't cast to Map.");
    }
    return Map(node_);
}

Dynamic::Set Dynamic::toSet() const
{
    if (kind() != Kind::Set) {
        throw IllegalStateException("Can't cast to Set.");
    }
    return Set(node_);
}

Dynamic::Array Dynamic::toArray() const
{
    if (kind() != Kind::Array) {
        throw IllegalStateException("Can't cast to Array.");
    }
    return Array(node_);
}

Dynamic::Primitive Dynamic::toPrimitive() const
{
    if (kind() != Kind::Primitive) {
        throw IllegalStateException("Can't cast to Primitive.");
    }
    return Primitive(node_);
}

// --- variants ---

Dynamic::Array::Array() : Dynamic(std::make_shared<ArrayNode>()) {}

// Delegates to Array() so that a fresh node exists before the elements are moved into it.
Dynamic::Array::Array(std::vector<Dynamic> content) : Array()
{
    this->content() = std::move(content);
}

std::vector<Dynamic>& Dynamic::Array::content() const
{
    return static_cast<ArrayNode&>(*node_).content;
}

// The index is checked against the current length. For example, get(3) on three elements throws
// "Index 3 out of bounds for length 3."
Dynamic Dynamic::Array::get(std::size_t index) const
{
    const auto& list = content();
    if (index >= list.size()) {
        throw IndexOutOfBoundsException("Index " + std::to_string(index) + " out of bounds for length " +
                                        std::to_string(list.size()) + ".");
    }
    return list[index];
}

Dynamic::Map::Map() : Dynamic(std::make_shared<MapNode>()) {}

Dynamic::Map::Map(Content content) : Map()
{
    this->content() = std::move(content);
}

Dynamic::Map::Content& Dynamic::Map::content() const
{
    return static_cast<MapNode&>(*node_).content;
}

// std::as_const selects the const find. A missing key and a key stored with an absent value both
// give nullopt, so get cannot tell these two cases apart.
std::optional<Dynamic> Dynamic::Map::get(const Dynamic& key) const
{
    const auto& map = std::as_const(content());
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : found->second;
}

// An existing key keeps its entry and only has its value replaced. An absent value is stored as an
// entry of its own.
void Dynamic::Map::put(const Dynamic& key, std::optional<Dynamic> value) const
{
    content().insertOrAssign(key, std::move(value));
}

Dynamic::Set::Set() : Dynamic(std::make_shared<SetNode>()) {}

// Duplicates, judged by operator==, collapse into one element because add never replaces an
// element that is already present.
Dynamic::Set::Set(const std::vector<Dynamic>& elements) : Set()
{
    for (const auto& element : elements) {
        add(element);
    }
}

Dynamic::Set::Content& Dynamic::Set::content() const
{
    return static_cast<SetNode&>(*node_).content;
}
std::size_t Dynamic::Set::size() const
{
    return content().size();
}
bool Dynamic::Set::contains(const Dynamic& element) const
{
    return content().contains(element);
}
// The content is a map from element to true. This returns true only when the element was not
// already present.
bool Dynamic::Set::add(const Dynamic& element) const
{
    return content().insertIfAbsent(element, true).second;
}
// Returns true only if an element equal to the argument was present and has been removed.
bool Dynamic::Set::remove(const Dynamic& element) const
{
    return content().erase(element);
}
Dynamic::Set::Iterator Dynamic::Set::begin() const
{
    return Iterator(std::as_const(content()).begin());
}
Dynamic::Set::Iterator Dynamic::Set::end() const
{
    return Iterator(std::as_const(content()).end());
}

// All fields take their defaults, so Primitive() equals ofInt(0), ofString("") and ofBool(false).
Dynamic::Primitive::Primitive() : Primitive(PrimitiveFields{}) {}

Dynamic::Primitive::Primitive(PrimitiveFields fields) : Dynamic(std::make_shared<PrimitiveNode>(std::move(fields))) {}

namespace {
// Starts from default fields and lets the callback set one field. For example, ofLong(7) still has
// an empty string, int 0, float 0 and bool false.
template <class Set>
Dynamic::Primitive primitiveWith(Set set)
{
    PrimitiveFields fields;
    set(fields);
    return Dynamic::Primitive(std::move(fields));
}
} // namespace

Dynamic::Primitive Dynamic::Primitive::ofString(std::string value)
{
    return primitiveWith([&](PrimitiveFields& f) { f.string = std::move(value); });
}
Dynamic::Primitive Dynamic::Primitive::ofInt(std::int32_t value)
{
    return primitiveWith([&](PrimitiveFields& f) { f.intValue = value; });
}
Dynamic::Primitive Dynamic::Primitive::ofLong(std::int64_t value)
{
    return primitiveWith([&](PrimitiveFields& f) { f.longValue = value; });
}
Dynamic::Primitive Dynamic::Primitive::ofFloat(float value)
{
    return primitiveWith([&](PrimitiveFields& f) { f.floatValue = value; });
}
Dynamic::Primitive Dynamic::Primitive::ofBool(bool value)
{
    return primitiveWith([&](PrimitiveFields& f) { f.boolValue = value; });
}

const PrimitiveFields& Dynamic::Primitive::fields() const
{
    return static_cast<PrimitiveNode&>(*node_).fields;
}

// --- equality, hash, text ---

bool operator==(const Dynamic& x, const Dynamic& y)
{
    // The same node is always equal to itself, which skips walking the content. Values of
    // different kinds are never equal.
    if (x.node_ == y.node_) {
        return true;
    }
    if (x.kind() != y.kind()) {
        return false;
    }
    switch (x.kind()) {
    case Dynamic::Kind::Array:
        // Arrays compare element by element, in order.
        return x.toArray().content() == y.toArray().content();
    case Dynamic::Kind::Primitive:
        return sameFields(x.toPrimitive().fields(), y.toPrimitive().fields());
    // Maps are equal when they have the same size and every key of one has an equal value in the
    // other, with absent equal to absent. Order plays no part.
    case Dynamic::Kind::Map: {
        const Dynamic::Map a = x.toMap();
        const Dynamic::Map b = y.toMap();
        if (a.size() != b.size()) {
            return false;
        }
        const auto& other = std::as_const(b.content());
        for (const auto& [key, value] : a) {
            const auto found = other.find(key);
            if (found == other.end() || found->second != value) {
                return false;
            }
        }
        return true;
    }
    // Sets of equal size are equal when every element of one is contained in the other.
    case Dynamic::Kind::Set: {
        const Dynamic::Set a = x.toSet();
        const Dynamic::Set b = y.toSet();
        if (a.size() != b.size()) {
            return false;
        }
        for (const Dynamic& element : a) {
            if (!b.contains(element)) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// Arrays fold their element hashes in order, starting from 1. Maps and sets sum their hashes in
// unsigned arithmetic so that overflow wraps, and so that the sum does not depend on order, just
// as equality does not. A map entry contributes key hash XOR value hash.
std::int32_t Dynamic::hashCode() const
{
    switch (kind()) {
    case Kind::Array: {
        std::int32_t h = 1;
        for (const Dynamic& element : toArray()) {
            h = hashStep(h, element.hashCode());
        }
        return h;
    }
    case Kind::Map: {
        std::uint32_t sum = 0;
        for (const auto& [key, value] : toMap()) {
            sum += static_cast<std::uint32_t>(key.hashCode() ^ optionalHash(value));
        }
        return static_cast<std::int32_t>(sum);
    }
    case Kind::Set: {
        std::uint32_t sum = 0;
        for (const Dynamic& element : toSet()) {
            sum += static_cast<std::uint32_t>(element.hashCode());
        }
        return static_cast<std::int32_t>(sum);
    }
    // The string's UTF-16 text hash seeds the fold. The int, the long's hash, the float's hash
    // bits and the bool as 1 or 0 follow.
    case Kind::Primitive: {
        const PrimitiveFields& f = toPrimitive().fields();
        std::int32_t h = textHashCode(f.string);
        h = hashStep(h, f.intValue);
        h = hashStep(h, longHashCode(f.longValue));
        h = hashStep(h, floatHashBits(f.floatValue));
        return hashStep(h, f.boolValue ? 1 : 0);
    }
    }
    return 0;
}

namespace {

// Declared here because entryHash and bucketHash call each other.
std::uint64_t bucketHash(const Dynamic& value);

// The value hash is rotated before the XOR, so an entry with key k and value v differs from an
// entry with key v and value k. The keyed mix makes the entry sum in bucketHash depend on how keys
// are paired with values.
std::uint64_t entryHash(const Dynamic& key, const std::optional<Dynamic>& value)
{
    const std::uint64_t valueHash = value ? bucketHash(*value) : 0x6E756C6CULL; // "null"
    return detail::keyedHash(bucketHash(key) ^ std::rotl(valueHash, 29));
}

// Ordered for arrays, summed (so independent of order, as equality is) for maps and sets; the kind
// goes in last, so an empty array and an empty set differ.
std::uint64_t bucketHash(const Dynamic& value)
{
    std::uint64_t h = 0;
    switch (value.kind()) {
    case Dynamic::Kind::Array:
        for (const Dynamic& element : value.toArray()) {
            // Rotating before each mix makes the position of an element count, so [a, b] and [b,
            // a] differ.
            h = detail::keyedHash(std::rotl(h, 5) ^ bucketHash(element));
        }
        break;
    case Dynamic::Kind::Map:
        for (const auto& [key, entry] : value.toMap()) {
            h += entryHash(key, entry);
        }
        break;
    case Dynamic::Kind::Set:
        for (const Dynamic& element : value.toSet()) {
            h += detail::keyedHash(bucketHash(element));
        }
        break;
    case Dynamic::Kind::Primitive: {
        const PrimitiveFields& f = value.toPrimitive().fields();
        // The int fills the high 32 bits and the float's raw bits the low 32, so both go into one
        // mix. The bucket hash uses the raw float bits, as sameFields does, so equal primitives
        // always get equal hashes.
        h = detail::keyedHash(f.string);
        const std::uint64_t small =
            (std::uint64_t{static_cast<std::uint32_t>(f.intValue)} << 32) | std::uint64_t{floatBits(f.floatValue)};
        h = detail::keyedHash(h ^ small);
        h = detail::keyedHash(std::rotl(h, 17) ^ static_cast<std::uint64_t>(f.longValue)) ^ (f.boolValue ? 1u : 0u);
        break;
    }
    }
    return detail::keyedHash(h ^ static_cast<std::uint64_t>(value.kind()));
}

} // namespace

// Buckets use the keyed 64-bit hash rather than hashCode(). It is truncated where size_t is
// narrower.
std::size_t DynamicHasher::operator()(const Dynamic& value) const
{
    return static_cast<std::size_t>(bucketHash(value));
}

// Arrays and sets share one list format, and a set lists its elements in the container's iteration
// order. The finished list goes in as a text field, which RecordText copies unchanged. For
// example, an empty set gives "Set(content=[])".
std::string Dynamic::toString() const
{
    switch (kind()) {
    case Kind::Array:
    case Kind::Set: {
        std::string list = "[";
        bool first = true;
        const auto append = [&](const Dynamic& element) {
            list += first ? "" : ", ";
            first = false;
            list += element.toString();
        };
        if (kind() == Kind::Array) {
            for (const Dynamic& element : toArray())
                append(element);
        } else {
            for (const Dynamic& element : toSet())
                append(element);
        }
        list += ']';
        return RecordText(kind() == Kind::Array ? "Array" : "Set").field("content", list).str();
    }
    case Kind::Map: {
        std::string map = "{";
        bool first = true;
        for (const auto& [key, value] : toMap()) {
            map += first ? "" : ", ";
            first = false;
            map += key.toString();
            map += '=';
            // An absent map value is printed as null, for example "{k=null}".
            map += value ? value->toString() : std::string("null");
        }
        map += '}';
        return RecordText("Map").field("content", map).str();
    }
    case Kind::Primitive: {
        const PrimitiveFields& f = toPrimitive().fields();
        return RecordText("Primitive")
            .field("string", f.string)
            .field("int", f.intValue)
            .field("long", f.longValue)
            .field("float", f.floatValue)
            .field("bool", f.boolValue)
            .str();
    }
    }
    return {};
}

} // namespace utils
