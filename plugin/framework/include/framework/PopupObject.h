// The value a popup option stands for, whatever its type, with equality, hash code and text.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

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

} // namespace framework
