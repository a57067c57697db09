// Conversions of a double to an integer that never overflow.
#pragma once

#include <cstdint>
#include <limits>

namespace utils {

// The fraction dropped (towards zero); NaN gives 0 and values beyond the 32-bit range the nearer
// limit, where a plain cast would be undefined.
constexpr std::int32_t toInt32Saturating(double v)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    if (v != v) {
        return 0;
    }
    if (v >= static_cast<double>(highest)) {
        return highest;
    }
    if (v <= static_cast<double>(lowest)) {
        return lowest;
    }
    return static_cast<std::int32_t>(v);
}

// The same towards an unsigned 32-bit integer: NaN and negative values give 0, values beyond the
// range the largest value.
constexpr std::uint32_t toUInt32Saturating(double v)
{
    constexpr std::uint32_t highest = std::numeric_limits<std::uint32_t>::max();
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= static_cast<double>(highest)) {
        return highest;
    }
    return static_cast<std::uint32_t>(v);
}

// The same towards a 64-bit integer.
constexpr std::int64_t toInt64Saturating(double v)
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    if (v != v) {
        return 0;
    }
    // 2^63 is the first double beyond the range; the largest value below it converts exactly.
    if (v >= 9223372036854775808.0) {
        return highest;
    }
    if (v <= static_cast<double>(lowest)) {
        return lowest;
    }
    return static_cast<std::int64_t>(v);
}

} // namespace utils
