// The two ready-made arbitrary-data handlers: a boolean and a text. Neither keeps state.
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

// Texts kept as they are; interpolation gives the left value.
class StringArbitraryParamHandler final : public IArbitraryParamHandler<std::string> {
public:
    std::string clone(const std::string& value) override { return value; }
    Order compare(const std::string& a, const std::string& b) override
    {
        return a == b ? Order::Equal : Order::NotEqual;
    }
    std::string deserialize(std::string_view text) override { return std::string(text); }
    void dispose(const std::string&) override {}
    std::uint32_t flatSize(const std::string& value) override { return static_cast<std::uint32_t>(value.size() + 1); }
    std::string interpolate(const std::string& a, const std::string&, double) override { return a; }
    std::string newValue() override { return {}; }
    std::string serialize(const std::string& value) override { return value; }
};

} // namespace ae::arbitrary
