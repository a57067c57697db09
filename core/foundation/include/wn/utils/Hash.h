// 64-bit content keys and their order-dependent combiner.
#pragma once

#include <cstdint>

namespace wn::utils {

class Hash {
public:
    constexpr Hash() = default;
    constexpr explicit Hash(std::uint64_t value) : value(value) {}
    constexpr std::uint64_t getValue() const { return value; }
    constexpr bool operator==(Hash const& other) const = default;
    constexpr bool operator<(Hash const& other) const { return value < other.value; }

private:
    std::uint64_t value = 0;
};

// Folds hashes into one; the order of the writes matters.
class HashBuilder {
public:
    constexpr HashBuilder& write(Hash h)
    {
        const std::uint64_t v = h.getValue();
        seed ^= (seed << 6) + v + (seed >> 2) + 0x9e3779b9ull;
        return *this;
    }
    constexpr Hash build() const { return Hash(seed); }

private:
    std::uint64_t seed = 0;
};

} // namespace wn::utils
