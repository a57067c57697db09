// The two ready-made arbitrary-data handlers, a boolean and a text, and the shared part of handlers
// whose values are immutable and stored as text. None keeps state.
#pragma once

#include "ae/arbitrary/Arbitrary.h"

#include <string>

namespace ae::arbitrary {

// "true" / "false"; reading is true exactly for "true" in any letter case. Interpolation gives false.
class BooleanArbitraryParamHandler final : public IArbitraryParamHandler<bool> {
public:
    bool clone(const bool& value) override { return value; }
    Order compare(const bool& a, const bool& b) override { return a == b ? Order::Equal : Order::NotEqual; }
    bool deserialize(std::string_view text) override;
    void dispose(const bool&) override {}
    std::uint32_t flatSize(const bool& value) override { return value ? 5 : 6; }
    bool interpolate(const bool&, const bool&, double) override { return false; }
    bool newValue() override { return false; }
    std::string serialize(const bool& value) override { return value ? "true" : "false"; }
};

// The shared part of the handlers whose values are immutable and stored as text: a clone is the same
// value, values compare only as Equal or NotEqual (by ==), disposing does nothing, the flat size is the
// text's UTF-8 bytes and its NUL, and interpolation keeps the left value. A handler adds its default
// value and its text in both directions.
template <class T>
class ImmutableTextArbitraryParamHandler : public IArbitraryParamHandler<T> {
public:
    T clone(const T& value) override { return value; }
    Order compare(const T& a, const T& b) override { return a == b ? Order::Equal : Order::NotEqual; }
    void dispose(const T&) override {}
    std::uint32_t flatSize(const T& value) override
    {
        return static_cast<std::uint32_t>(this->serialize(value).size() + 1);
    }
    T interpolate(const T& a, const T&, double) override { return a; }
};

// Texts kept as they are; interpolation gives the left value.
class StringArbitraryParamHandler final : public ImmutableTextArbitraryParamHandler<std::string> {
public:
    std::string deserialize(std::string_view text) override { return std::string(text); }
    std::string newValue() override { return {}; }
    std::string serialize(const std::string& value) override { return value; }
};

} // namespace ae::arbitrary
