// The popup model: options in groups, and its host encoding. The host lists a popup's items with a
// separator between each two groups and numbers them from 1, separators included (the raw index).
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace framework {

namespace detail {

template <class T>
concept HasAdlToString = requires(const T& value)
{
    {
        toString(value)
        } -> std::convertible_to<std::string>;
};

// Outside the class, so that the member toString doesn't hide the one found by ADL.
template <HasAdlToString T>
std::string adlToString(const T& value)
{
    return toString(value);
}

} // namespace detail

// Any value an option stands for, with its equality, hash code and text. An enum value hashes to its
// ordinal (its text is `toString(value)` when one is found by ADL, else the ordinal); a text hashes
// like a parameter id (31-based over UTF-16 units); other numbers like the host language's boxed
// numbers; a record by its `hashCode()` and `toString()`.
class PopupObject {
public:
    template <class T>
    requires(!std::same_as<std::decay_t<T>, PopupObject>) explicit PopupObject(T value)
        : value_(std::make_shared<Model<std::decay_t<T>>>(std::move(value)))
    {}
    explicit PopupObject(const char* text) : PopupObject(std::string(text)) {}

    friend bool operator==(const PopupObject& a, const PopupObject& b) { return a.value_->equals(*b.value_); }
    std::int32_t hashCode() const { return value_->hashCode(); }
    std::string toString() const { return value_->toString(); }

    // The value when it is a T, else null.
    template <class T>
    const T* tryAs() const
    {
        const auto* model = dynamic_cast<const Model<T>*>(value_.get());
        return model ? &model->value : nullptr;
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual bool equals(const Concept& other) const = 0;
        virtual std::int32_t hashCode() const = 0;
        virtual std::string toString() const = 0;
    };

    template <class T>
    struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        bool equals(const Concept& other) const override
        {
            const auto* same = dynamic_cast<const Model*>(&other);
            return same && same->value == value;
        }
        std::int32_t hashCode() const override { return hashOf(value); }
        std::string toString() const override { return textOf(value); }
        T value;
    };

    template <class T>
    static std::int32_t hashOf(const T& value)
    {
        if constexpr (std::is_enum_v<T>) {
            return static_cast<std::int32_t>(value);
        } else if constexpr (std::same_as<T, std::string>) {
            return utils::textHashCode(value);
        } else if constexpr (std::same_as<T, bool>) {
            return value ? 1231 : 1237;
        } else if constexpr (std::integral<T> && sizeof(T) <= sizeof(std::int32_t)) {
            return static_cast<std::int32_t>(value);
        } else if constexpr (std::integral<T>) {
            return utils::longHashCode(static_cast<std::int64_t>(value));
        } else if constexpr (std::same_as<T, float>) {
            return utils::floatHashBits(value);
        } else if constexpr (std::same_as<T, double>) {
            return utils::doubleHashCode(value);
        } else {
            return value.hashCode();
        }
    }

    template <class T>
    static std::string textOf(const T& value)
    {
        if constexpr (std::is_enum_v<T> && detail::HasAdlToString<T>) {
            return detail::adlToString(value);
        } else if constexpr (std::is_enum_v<T>) {
            return std::to_string(static_cast<std::int64_t>(value));
        } else {
            return utils::toText(value);
        }
    }

    std::shared_ptr<const Concept> value_;
};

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

} // namespace framework
