// Strict readers of panel JSON values.
#include "PanelJsonReading.h"

#include "utils/Exceptions.h"

#include <cmath>
#include <utility>

namespace framework::paneljson {
namespace {

// Builds the field-and-owner phrase used in error texts; for example, where("checked", "Box")
// gives 'checked' of 'Box'.
std::string where(std::string_view field, std::string_view owner)
{
    return "'" + std::string(field) + "' of '" + std::string(owner) + "'";
}

} // namespace

void fail(const std::string& message)
{
    throw utils::JsonException(message);
}

void failUnknownMember(const std::string& key, const char* serialName)
{
    throw utils::UnknownFieldException(key, serialName);
}

void checkNesting(const utils::DynamicJson& json)
{
    // An explicit stack replaces recursion, so checking a deeply nested document cannot itself
    // overflow the call stack. Each entry pairs a node with its nesting level, and the root counts
    // as level 1.
    std::vector<std::pair<const utils::DynamicJson*, int>> pending{{&json, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Scalars never add a level, so only arrays and objects are measured. With a bound of 2,
        // [[1]] passes, while [[[1]]] fails at the innermost array, which is at level 3.
        if (!node->is_structured()) {
            continue;
        }
        if (depth > utils::maxDynamicJsonDepth) {
            fail("Panel JSON is nested deeper than " + std::to_string(utils::maxDynamicJsonDepth) + " levels.");
        }
        // The stored pointers stay valid because the walk never modifies the const document.
        for (const utils::DynamicJson& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
}

void requireObject(const utils::DynamicJson& json, std::string_view serialName)
{
    if (!json.is_object()) {
        fail("Expected a JSON object for '" + std::string(serialName) + "', got " + json.type_name() + ".");
    }
}

const std::string& tagOf(const utils::DynamicJson& object, std::string_view familySerialName)
{
    // The tag is found by key, so it may stand before, between or after the other members.
    const auto tag = object.find(tagKey);
    if (tag == object.end()) {
        fail("A value of '" + std::string(familySerialName) + "' has no \"type\" member.");
    }
    if (!tag->is_string()) {
        fail("The \"type\" of a value of '" + std::string(familySerialName) + "' must be a string, got " +
             tag->type_name() + ".");
    }
    // The returned reference points into `object`, so it is valid only while that document lives.
    return tag->get_ref<const std::string&>();
}

const std::string& stringOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner)
{
    if (!value.is_string()) {
        fail("Expected a string for " + where(field, owner) + ", got " + value.type_name() + ".");
    }
    // The reference points into `value` and is valid only as long as that document lives.
    return value.get_ref<const std::string&>();
}

bool booleanOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner)
{
    // Only JSON true and false pass. The numbers 0 and 1 are refused because they are numbers.
    if (!value.is_boolean()) {
        fail("Expected a boolean for " + where(field, owner) + ", got " + value.type_name() + ".");
    }
    return value.get<bool>();
}

float floatOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner)
{
    if (!value.is_number()) {
        fail("Expected a number for " + where(field, owner) + ", got " + value.type_name() + ".");
    }
    // Integers, and numbers beyond the float range, which the parser reads as infinite.
    const float number = value.is_number_float() ? value.get<float>()
        : value.is_number_unsigned()             ? static_cast<float>(value.get<std::uint64_t>())
                                                 : static_cast<float>(value.get<std::int64_t>());
    // Large integers round to the nearest float; for example, 16777217 reads as 16777216. Only a
    // result that is not finite fails.
    if (!std::isfinite(number)) {
        fail("The number for " + where(field, owner) + " is not finite as a 32-bit float.");
    }
    return number;
}

params::ParamId paramIdOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner)
{
    if (!value.is_object()) {
        fail("Expected an object with the member \"id\" for " + where(field, owner) + ", got " + value.type_name() +
             ".");
    }
    // The library's conversion for ParamId reads the object's members. Any error it throws is
    // reported again as a panel failure that names the field.
    try {
        return value.get<params::ParamId>();
    } catch (const utils::DynamicJson::exception& e) {
        fail("Can't read " + where(field, owner) + ": " + e.what());
    }
}

const utils::DynamicJson& arrayOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner)
{
    if (!value.is_array()) {
        fail("Expected an array for " + where(field, owner) + ", got " + value.type_name() + ".");
    }
    // Returns the same value, so the caller can iterate over it once the kind is checked.
    return value;
}

bool RequiredFields::see(std::string_view name)
{
    // Seeing a name twice leaves it seen. A name that is not listed returns false, and the callers
    // of readMembers turn that into an unknown-member failure.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (name == names_[i]) {
            seen_[i] = true;
            return true;
        }
    }
    return false;
}

void RequiredFields::check(const char* serialName) const
{
    // Gathers every unseen name in declaration order, so one exception reports all the missing
    // fields. For example, an RGB holding only "g" names both r and b.
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!seen_[i]) {
            missing.emplace_back(names_[i]);
        }
    }
    if (!missing.empty()) {
        throw utils::MissingFieldException(std::move(missing), serialName);
    }
}

} // namespace framework::paneljson
