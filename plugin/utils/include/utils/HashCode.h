// Building blocks of the 32-bit hash codes of value records, and the adapter that lets any type
// with a `hashCode()` serve as a key of the standard unordered containers.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace utils {

// The bit pattern of a float, every NaN counted as the canonical 0x7FC00000.
inline std::int32_t floatHashBits(float value)
{
    return std::isnan(value) ? 0x7FC00000 : std::bit_cast<std::int32_t>(value);
}

// The raw bit pattern: equality of floats "as bit patterns" (0.0 and -0.0 differ).
inline std::uint32_t floatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// Low 32 bits XOR high 32 bits.
inline std::int32_t longHashCode(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

// A double's bit pattern (every NaN canonical) folded like a 64-bit integer.
inline std::int32_t doubleHashCode(double value)
{
    const std::int64_t bits = std::isnan(value) ? 0x7FF8000000000000LL : std::bit_cast<std::int64_t>(value);
    return longHashCode(bits);
}

// 31 * h + v in wrapping 32-bit arithmetic.
constexpr std::int32_t hashStep(std::int32_t h, std::int32_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) * 31u + static_cast<std::uint32_t>(v));
}

// 1231 for true, 1237 for false.
constexpr std::int32_t booleanHashCode(bool value)
{
    return value ? 1231 : 1237;
}

template <class T>
concept HasHashCode = requires(const T& value)
{
    {
        value.hashCode()
        } -> std::convertible_to<std::int32_t>;
};

// The hash code of a list of records: 1, then 31 * h + the element's hash code for each element.
template <class Range>
std::int32_t listHashCode(const Range& items)
{
    std::int32_t h = 1;
    for (const auto& item : items) {
        h = hashStep(h, item.hashCode());
    }
    return h;
}

// Hasher for unordered containers keyed by a value record.
struct HashCodeHasher {
    template <HasHashCode T>
    std::size_t operator()(const T& value) const
    {
        return static_cast<std::uint32_t>(value.hashCode());
    }
};

} // namespace utils
