// The popup model: options in groups, and its host encoding. The host lists a popup's items with a
// separator between each two groups and numbers them from 1, separators included (the raw index).
#pragma once

#include "framework/PopupObject.h"

#include "utils/HashCode.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework {

// The host-independent id of an option.
struct PopupOptionID {
    std::int32_t id = 0;

    friend constexpr bool operator==(const PopupOptionID&, const PopupOptionID&) = default;
    constexpr std::int32_t hashCode() const { return id; }
    std::string toString() const { return utils::RecordText("PopupOptionID").field("id", id).str(); }
};

struct PopupOption {
    PopupOptionID id;
    PopupObject obj;
    std::string repr; // the text shown

    // The option of `value`, whose id is the value's hash code: equal values give equal ids.
    template <class T>
    static PopupOption fromObject(T value, std::string repr)
    {
        PopupObject obj(std::move(value));
        const PopupOptionID id{obj.hashCode()};
        return PopupOption{id, std::move(obj), std::move(repr)};
    }

    friend bool operator==(const PopupOption&, const PopupOption&) = default;
    std::int32_t hashCode() const
    {
        return utils::hashStep(utils::hashStep(id.hashCode(), obj.hashCode()), utils::textHashCode(repr));
    }
    std::string toString() const
    {
        return utils::RecordText("PopupOption").field("id", id).field("obj", obj).field("repr", repr).str();
    }
};

struct PopupGroup {
    std::vector<PopupOption> options;

    friend bool operator==(const PopupGroup&, const PopupGroup&) = default;
    std::int32_t hashCode() const { return utils::listHashCode(options); }
    std::string toString() const { return utils::RecordText("PopupGroup").field("options", options).str(); }
};

struct PopupLayout {
    std::vector<PopupGroup> groups;

    friend bool operator==(const PopupLayout&, const PopupLayout&) = default;
    std::int32_t hashCode() const { return utils::listHashCode(groups); }
    std::string toString() const { return utils::RecordText("PopupLayout").field("groups", groups).str(); }
};

// One entry of a layout in display order: an option or the separator between two groups.
class PopupToken {
public:
    struct Option {
        PopupOption option;
    };
    struct GroupSep {};

    PopupToken(Option option) : option_(std::move(option.option)) {}
    PopupToken(GroupSep) {}

    bool isGroupSep() const { return !option_; }
    // The option, or null for a separator.
    const PopupOption* option() const { return option_ ? &*option_ : nullptr; }

    friend bool operator==(const PopupToken&, const PopupToken&) = default;

private:
    std::optional<PopupOption> option_;
};

// The options of the first group, a separator, the options of the second group, and so on (an empty
// group between two others gives two separators in a row; none after the last group).
std::vector<PopupToken> toTokens(const PopupLayout& layout);
// Groups plus options minus one: the host's item count, separators included (-1 for no groups).
std::int32_t optionsWithSeparatorsCount(const PopupLayout& layout);
// The 1-based raw index of the first option with that id, or nothing.
std::optional<std::int32_t> rawIndexOf(const PopupLayout& layout, PopupOptionID id);
// The option at a 1-based raw index, or nothing at a separator. An index outside 1..token count fails
// with an index error.
std::optional<PopupOption> getByRawIndex(const PopupLayout& layout, std::int32_t rawIndex);
// The host's items text: each option's text and "|", "(-|" for a separator, then 1024 "|".
std::string toOptionsString(const PopupLayout& layout);
// The items text as the host takes it: at most 1023 bytes, cut at a whole UTF-8 character.
std::string hostOptionsString(const PopupLayout& layout);

// rawIndexOf of an option the layout must hold: one it lacks is a null-reference error.
std::int32_t requireRawIndexOf(const PopupLayout& layout, PopupOptionID id);
// getByRawIndex of a position that must hold an option: a separator there is a null-reference error.
PopupOption requireOptionAt(const PopupLayout& layout, std::int32_t rawIndex);

} // namespace framework
