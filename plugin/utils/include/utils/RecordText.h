// The text form of value records: "Name(field=value, other=value)".
#pragma once

#include "utils/FloatText.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace utils {

// Text of one field value: integers in decimal, floats by the shortest-digits rule, booleans as
// true/false, texts unchanged, records by their own `toString()`, an absent optional as null.
inline std::string toText(std::string_view text)
{
    return std::string(text);
}
inline std::string toText(const char* text)
{
    return std::string(text);
}
inline std::string toText(const std::string& text)
{
    return text;
}
inline std::string toText(bool value)
{
    return value ? "true" : "false";
}
inline std::string toText(float value)
{
    return floatToText(value);
}
inline std::string toText(double value)
{
    return doubleToText(value);
}

template <std::integral T>
requires(!std::same_as<T, bool>) std::string toText(T value)
{
    return std::to_string(value);
}

template <class T>
requires requires(const T& value)
{
    {
        value.toString()
        } -> std::convertible_to<std::string>;
}
std::string toText(const T& value)
{
    return value.toString();
}

template <class T>
std::string toText(const std::optional<T>& value)
{
    return value ? toText(*value) : std::string("null");
}

// A list: "[a, b]", each element by its own text.
template <class T>
std::string toText(const std::vector<T>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += toText(items[i]);
    }
    return text + "]";
}

// Collects the fields of one record in order.
class RecordText {
public:
    explicit RecordText(std::string_view name) : text_(name) { text_ += '('; }

    template <class V>
    RecordText& field(std::string_view name, const V& value)
    {
        if (!first_) {
            text_ += ", ";
        }
        first_ = false;
        text_ += name;
        text_ += '=';
        text_ += toText(value);
        return *this;
    }

    std::string str() const { return text_ + ')'; }

private:
    std::string text_;
    bool first_ = true;
};

} // namespace utils
