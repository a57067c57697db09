// Strict reading of panel JSON, shared by the element serializer and the message readers: members
// taken by name in any order, unknown members refused, values of the wrong JSON kind refused, every
// missing required field named in one failure.
#pragma once

#include "params/ParamId.h"
#include "utils/DynamicJson.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace framework::paneljson {

// The member of a family value that holds its kind's serial name.
inline constexpr const char* tagKey = "type";

[[noreturn]] void fail(const std::string& message);

// Refuses documents nested deeper than the codec's bound, before any recursive reader sees them.
void checkNesting(const utils::DynamicJson& json);

void requireObject(const utils::DynamicJson& json, std::string_view serialName);
// The tag of a family value, wherever it stands among the members.
const std::string& tagOf(const utils::DynamicJson& object, std::string_view familySerialName);

// One field's value, of the JSON kind the field declares; `owner` is the serial name of its type.
const std::string& stringOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner);
bool booleanOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner);
// Any finite JSON number, as the nearest 32-bit float.
float floatOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner);
params::ParamId paramIdOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner);
const utils::DynamicJson& arrayOf(const utils::DynamicJson& value, std::string_view field, std::string_view owner);

// Calls `field(key, value)` for every member of `object` (for a family value, every member but its
// tag); a member that `field` does not take (returns false) fails as unknown.
template <class F>
void readMembers(const utils::DynamicJson& object, const char* serialName, bool tagged, F&& field);

// The fields a record requires, in declaration order; `check` fails naming every one not seen.
class RequiredFields {
public:
    RequiredFields(std::initializer_list<const char*> names) : names_(names), seen_(names.size(), false) {}

    // True when `name` is one of the fields, which then counts as seen.
    bool see(std::string_view name);
    void check(const char* serialName) const;

private:
    std::vector<const char*> names_;
    std::vector<bool> seen_;
};

[[noreturn]] void failUnknownMember(const std::string& key, const char* serialName);

template <class F>
void readMembers(const utils::DynamicJson& object, const char* serialName, bool tagged, F&& field)
{
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (tagged && member.key() == tagKey) {
            continue;
        }
        if (!field(member.key(), member.value())) {
            failUnknownMember(member.key(), serialName);
        }
    }
}

} // namespace framework::paneljson
