// Writing and strict reading of the JSON form of dynamic values.
#include "utils/DynamicJson.h"

#include "KeyedHash.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace utils {
namespace {

// Every tagged object names its kind under "type". Element, entry and key lists go under
// "content".
constexpr const char* typeKey = "type";
constexpr const char* contentKey = "content";

// These exact texts are the only tags that readTagged accepts.
const char* tagOf(Dynamic::Kind kind)
{
    switch (kind) {
    case Dynamic::Kind::Array:
        return "io.corvane.utils.Dynamic.Array";
    case Dynamic::Kind::Map:
        return "io.corvane.utils.Dynamic.Map";
    case Dynamic::Kind::Set:
        return "io.corvane.utils.Dynamic.Set";
    case Dynamic::Kind::Primitive:
        return "io.corvane.utils.Dynamic.Primitive";
    }
    return "";
}

// --- writing ---

void writeFields(const Dynamic& value, DynamicJson& object);

// "type" is set before the fields, so it comes first in the ordered object.
DynamicJson tagged(const Dynamic& value)
{
    DynamicJson object = DynamicJson::object();
    object[typeKey] = tagOf(value.kind());
    writeFields(value, object);
    return object;
}

// An empty array, set or map gets no "content" member at all. The reader treats a missing content
// as empty, so the value survives a round trip.
void writeFields(const Dynamic& value, DynamicJson& object)
{
    switch (value.kind()) {
    case Dynamic::Kind::Array:
    case Dynamic::Kind::Set: {
        DynamicJson content = DynamicJson::array();
        if (value.kind() == Dynamic::Kind::Array) {
            for (const Dynamic& element : value.toArray())
                content.push_back(tagged(element));
        } else {
            for (const Dynamic& element : value.toSet())
                content.push_back(tagged(element));
        }
        if (!content.empty()) {
            object[contentKey] = std::move(content);
        }
        return;
    }
    // Keys and values alternate in one flat array, and an absent value is written as JSON null.
    // For example, {a→1, b→absent} becomes [tagged a, tagged 1, tagged b, null].
    case Dynamic::Kind::Map: {
        DynamicJson content = DynamicJson::array();
        for (const auto& [key, entryValue] : value.toMap()) {
            content.push_back(tagged(key));
            content.push_back(entryValue ? tagged(*entryValue) : DynamicJson(nullptr));
        }
        if (!content.empty()) {
            object[contentKey] = std::move(content);
        }
        return;
    }
    case Dynamic::Kind::Primitive: {
        const PrimitiveFields& f = value.toPrimitive().fields();
        // JSON has no form for NaN or infinity, and readPrimitive would refuse one anyway, so
        // writing stops here with an error.
        if (!std::isfinite(f.floatValue)) {
            throw JsonException("Can't write the non-finite float " + value.toString() + ".");
        }
        // Only fields that differ from their defaults are written, and the reader restores the
        // defaults for missing members. The float test compares bits, so -0.0 is written and comes
        // back as -0.0.
        if (!f.string.empty())
            object["string"] = f.string;
        if (f.intValue != 0)
            object["int"] = f.intValue;
        if (f.longValue != 0)
            object["long"] = f.longValue;
        if (floatBits(f.floatValue) != floatBits(0.0f))
            object["float"] = f.floatValue;
        if (f.boolValue)
            object["bool"] = true;
        return;
    }
    }
}

// --- reading ---

[[noreturn]] void fail(const std::string& message)
{
    throw JsonException(message);
}

// The depth starts at 0 for the outermost value and grows by 1 for each level of content. It is
// checked before any recursion, which bounds the stack a hostile nesting could use.
void checkDepth(int depth)
{
    if (depth > maxDynamicJsonDepth) {
        fail("Dynamic values are nested deeper than " + std::to_string(maxDynamicJsonDepth) + " levels.");
    }
}

Dynamic readTagged(const DynamicJson& json, int depth);
Dynamic readUntagged(Dynamic::Kind kind, const DynamicJson& json, int depth);

// A missing member gives null, and the caller keeps the default. A member present as JSON null is
// rejected rather than read as empty or zero.
const DynamicJson* member(const DynamicJson& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        return nullptr;
    }
    if (found->is_null()) {
        fail(std::string("Null is not allowed for \"") + key + "\".");
    }
    return &*found;
}

const DynamicJson* contentArray(const DynamicJson& object)
{
    const DynamicJson* content = member(object, contentKey);
    if (content && !content->is_array()) {
        fail("Expected \"content\" to be an array.");
    }
    return content;
}

// The parser stores non-negative integers as unsigned. These are checked only against max and read
// without wrapping: 2147483648 for "int", or 9223372036854775808 for "long", fails. Floats such as
// 1.0 are not integers and are refused.
std::int64_t integerOf(const DynamicJson& json, const char* key, std::int64_t min, std::int64_t max)
{
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(max)) {
            fail(std::string("Value of \"") + key + "\" is out of range.");
        }
        return static_cast<std::int64_t>(value);
    }
    if (!json.is_number_integer()) {
        fail(std::string("Expected an integer for \"") + key + "\".");
    }
    const auto value = json.get<std::int64_t>();
    if (value < min || value > max) {
        fail(std::string("Value of \"") + key + "\" is out of range.");
    }
    return value;
}

// Only the five field names are looked up. Other members, including "type", are ignored.
Dynamic::Primitive readPrimitive(const DynamicJson& object)
{
    PrimitiveFields fields;
    if (const DynamicJson* text = member(object, "string")) {
        if (!text->is_string())
            fail("Expected a string for \"string\".");
        fields.string = text->get<std::string>();
    }
    if (const DynamicJson* number = member(object, "int")) {
        fields.intValue = static_cast<std::int32_t>(integerOf(*number, "int", std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
    }
    if (const DynamicJson* number = member(object, "long")) {
        fields.longValue = integerOf(*number, "long", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max());
    }
    // Integers are accepted and converted. A double beyond the float range, such as 1e300, narrows
    // to infinity and is then refused by the finiteness check.
    if (const DynamicJson* number = member(object, "float")) {
        if (number->is_number_float()) {
            fields.floatValue = number->get<float>();
        } else if (number->is_number_unsigned()) {
            fields.floatValue = static_cast<float>(number->get<std::uint64_t>());
        } else if (number->is_number_integer()) {
            fields.floatValue = static_cast<float>(number->get<std::int64_t>());
        } else {
            fail("Expected a number for \"float\".");
        }
        if (!std::isfinite(fields.floatValue)) {
            fail("Non-finite floats are not allowed.");
        }
    }
    if (const DynamicJson* flag = member(object, "bool")) {
        if (!flag->is_boolean())
            fail("Expected a boolean for \"bool\".");
        fields.boolValue = flag->get<bool>();
    }
    return Dynamic::Primitive(std::move(fields));
}

// The caller supplies the kind, since an untagged object carries none. In a set, duplicate
// elements collapse. In a map, a repeated key keeps its first place and takes the last value,
// because put assigns.
Dynamic readUntagged(Dynamic::Kind kind, const DynamicJson& json, int depth)
{
    checkDepth(depth);
    if (!json.is_object()) {
        fail(std::string("Expected an object for ") + tagOf(kind) + ".");
    }
    switch (kind) {
    case Dynamic::Kind::Array: {
        std::vector<Dynamic> elements;
        if (const DynamicJson* content = contentArray(json)) {
            elements.reserve(content->size());
            for (const DynamicJson& element : *content)
                elements.push_back(readTagged(element, depth + 1));
        }
        return Dynamic::Array(std::move(elements));
    }
    case Dynamic::Kind::Set: {
        Dynamic::Set set;
        if (const DynamicJson* content = contentArray(json)) {
            for (const DynamicJson& element : *content)
                set.add(readTagged(element, depth + 1));
        }
        return set;
    }
    case Dynamic::Kind::Map: {
        Dynamic::Map map;
        if (const DynamicJson* content = contentArray(json)) {
            if (content->size() % 2 != 0) {
                fail("Map content must hold keys and values in pairs; it has an odd number of elements.");
            }
            for (std::size_t i = 0; i < content->size(); i += 2) {
                const Dynamic key = readTagged((*content)[i], depth + 1);
                const DynamicJson& value = (*content)[i + 1];
                // A null value becomes an absent entry, which mirrors how writeFields writes one.
                map.put(key, value.is_null() ? std::nullopt : std::optional<Dynamic>(readTagged(value, depth + 1)));
            }
        }
        return map;
    }
    case Dynamic::Kind::Primitive:
        return readPrimitive(json);
    }
    // fail never returns, so no value follows.
    fail("Unknown kind.");
}

// The tag has to match one of the four names exactly, and the same object is then read with the
// kind it names. readUntagged repeats the depth check at the same depth, which changes nothing.
Dynamic readTagged(const DynamicJson& json, int depth)
{
    checkDepth(depth);
    if (!json.is_object()) {
        fail("Expected a tagged object for a Dynamic value.");
    }
    const auto tag = json.find(typeKey);
    if (tag == json.end()) {
        fail("Missing the \"type\" key of a Dynamic value.");
    }
    if (!tag->is_string()) {
        fail("The \"type\" of a Dynamic value must be a string.");
    }
    const std::string& name = tag->get_ref<const std::string&>();
    for (Dynamic::Kind kind :
         {Dynamic::Kind::Array, Dynamic::Kind::Map, Dynamic::Kind::Set, Dynamic::Kind::Primitive}) {
        if (name == tagOf(kind)) {
            return readUntagged(kind, json, depth);
        }
    }
    fail("Unknown Dynamic type \"" + name + "\".");
}

// --- parsing ---

struct KeyHash {
    // Hashes member names with the same keyed hash as the dynamic values.
    std::size_t operator()(const std::string& key) const { return static_cast<std::size_t>(detail::keyedHash(key)); }
};

// Builds the document of a text as the library's parser does (a repeated key keeps its first place
// and takes the last value), but finds the keys an object already has through a keyed hash index once
// it holds more than a few: the library's ordered objects compare each new key with every member,
// which makes a text with many members in one object take quadratic time.
class DocumentBuilder final : public nlohmann::json_sax<DynamicJson> {
public:
    // Moves the root out, so it yields the document only once after a successful parse.
    DynamicJson document() { return std::move(root_); }

    bool null() override { return add(DynamicJson(nullptr)); }
    bool boolean(bool value) override { return add(DynamicJson(value)); }
    bool number_integer(number_integer_t value) override { return add(DynamicJson(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(DynamicJson(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(DynamicJson(value)); }
    bool string(string_t& value) override { return add(DynamicJson(std::move(value))); }
    // Binary values never arise from JSON text. fail throws, so nothing is returned.
    bool binary(binary_t&) override { fail("Binary values are not JSON."); }
    bool start_object(std::size_t) override
    {
        // Each object or array being read gets a frame. Its value is built there and handed to the
        // enclosing frame, or to the root, when it closes.
        open_.push_back(Open{DynamicJson::object(), {}, nullptr});
        return true;
    }
    // The key is held until the next value arrives, and that value is attached under it.
    bool key(string_t& key) override
    {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        open_.push_back(Open{DynamicJson::array(), {}, nullptr});
        return true;
    }
    bool end_array() override { return close(); }
    // The parser's message is thrown as a JsonException instead of returning false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        fail(error.what());
    }

private:
    using Members = DynamicJson::object_t::Container;
    using Index = std::unordered_map<std::string, std::size_t, KeyHash>;
    // Objects up to this size are searched member by member.
    static constexpr std::size_t indexedFrom = 16;

    // A frame for an object or array that is still open. The index exists only for objects that
    // reached indexedFrom members.
    struct Open {
        DynamicJson value;
        std::string key; // of the member being read, in an object
        std::unique_ptr<Index> index;
    };

    // The frame is popped first, so add attaches the finished value to its parent, or makes it the
    // root when nothing is left open.
    bool close()
    {
        DynamicJson done = std::move(open_.back().value);
        open_.pop_back();
        return add(std::move(done));
    }

    // A value with no open frame is the whole document. Inside an array it is appended, and inside
    // an object it becomes the member under the pending key.
    bool add(DynamicJson value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (Open& parent = open_.back(); parent.value.is_array()) {
            parent.value.get_ref<DynamicJson::array_t&>().push_back(std::move(value));
        } else {
            addMember(parent, std::move(value));
        }
        return true;
    }

    // When an object reaches 16 members, the index is built once over all of them. After that,
    // each new key is recorded with its position. A repeated key replaces the value in place, so
    // {"a":1,"b":2,"a":3} reads as a=3 then b=2.
    static void addMember(Open& parent, DynamicJson value)
    {
        Members& members = parent.value.get_ref<DynamicJson::object_t&>();
        if (!parent.index && members.size() >= indexedFrom) {
            parent.index = std::make_unique<Index>();
            for (std::size_t i = 0; i < members.size(); ++i) {
                parent.index->emplace(members[i].first, i);
            }
        }
        std::optional<std::size_t> present;
        if (parent.index) {
            if (const auto found = parent.index->find(parent.key); found != parent.index->end()) {
                present = found->second;
            }
        } else {
            // Small objects without an index are searched member by member, stopping at the first
            // match.
            for (std::size_t i = 0; i < members.size() && !present; ++i) {
                if (members[i].first == parent.key) {
                    present = i;
                }
            }
        }
        if (present) {
            members[*present].second = std::move(value);
            return;
        }
        if (parent.index) {
            // The key is copied into the index before it is moved into the members. In the other
            // order, the index would receive an emptied string.
            parent.index->emplace(parent.key, members.size());
        }
        members.emplace_back(std::move(parent.key), std::move(value));
    }

    std::vector<Open> open_;
    DynamicJson root_;
};

} // namespace

// Writes the value with its "type" tag, recursing through all content.
DynamicJson encodeTagged(const Dynamic& value)
{
    return tagged(value);
}

// Writes only the fields, without "type". The reader must then be told the kind through
// decodeUntagged.
DynamicJson encodeUntagged(const Dynamic& value)
{
    DynamicJson object = DynamicJson::object();
    writeFields(value, object);
    return object;
}

Dynamic decodeTagged(const DynamicJson& json)
{
    return readTagged(json, 0);
}

Dynamic decodeUntagged(Dynamic::Kind kind, const DynamicJson& json)
{
    return readUntagged(kind, json, 0);
}

// Reading as Map always yields a Map, so the toMap cannot fail.
Dynamic::Map decodeMap(const DynamicJson& json)
{
    return readUntagged(Dynamic::Kind::Map, json, 0).toMap();
}

// Checks every node before dumping. The output is compact, non-ASCII is kept as UTF-8, and invalid
// UTF-8 in strings is replaced rather than thrown.
std::string toJsonText(const DynamicJson& json)
{
    // Values written by the encoders are already checked; a document built elsewhere may still hold
    // a non-finite float, which the library would silently write as null.
    const auto check = [](const DynamicJson& node, const auto& self) -> void {
        if (node.is_number_float() && !std::isfinite(node.get<float>())) {
            fail("Can't write a non-finite float.");
        }
        if (node.is_structured()) {
            for (const DynamicJson& child : node)
                self(child, self);
        }
    };
    check(json, check);
    return json.dump(-1, ' ', false, DynamicJson::error_handler_t::replace);
}

// Strict mode refuses trailing text after the document, and comments are not accepted. Exceptions
// the library throws are rethrown as JsonException with the same message.
DynamicJson parseJsonText(std::string_view text)
{
    DocumentBuilder builder;
    try {
        DynamicJson::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, false);
    } catch (const DynamicJson::exception& e) {
        throw JsonException(e.what());
    }
    return builder.document();
}

} // namespace utils
