// 64-bit change keys of geometries, images and cache entries.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace utils {

namespace detail {
// long and long long alike.
template <class T>
concept SignedInt64 = std::signed_integral<T> && sizeof(T) == sizeof(std::int64_t);
// Numbers that Hash::of takes neither as a 32-bit nor as a 64-bit integer.
template <class T>
concept ConvertedByHash = std::is_arithmetic_v<T> && !std::same_as<T, std::int32_t> && !SignedInt64<T>;
} // namespace detail

struct Hash {
    std::uint64_t hash = 0;

    // A 32-bit hash code widened with its sign: -1 gives 18446744073709551615.
    static constexpr Hash fromHashCode(std::int32_t hashCode)
    {
        return Hash{static_cast<std::uint64_t>(static_cast<std::int64_t>(hashCode))};
    }
    // The hash of a text: its 31-based hash over UTF-16 code units, widened with its sign.
    static Hash of(std::string_view text) { return fromHashCode(textHashCode(text)); }
    static Hash of(const char* text) { return of(std::string_view(text)); }
    static Hash of(const std::string& text) { return of(std::string_view(text)); }
    // The hash of a 32-bit integer is the integer itself, widened with its sign.
    static constexpr Hash of(std::int32_t value) { return fromHashCode(value); }
    // A 64-bit integer (a frame number taken as a 64-bit value) is the hash as it stands.
    template <detail::SignedInt64 T>
    static constexpr Hash of(T value)
    {
        return Hash{static_cast<std::uint64_t>(value)};
    }
    // Any other number would be converted silently (a double cut to an integer, 2^40 + 5 cut to 5).
    template <detail::ConvertedByHash T>
    static Hash of(T value) = delete;
    // The hash of a value record: its hash code, widened with its sign.
    template <HasHashCode T>
    static Hash of(const T& value)
    {
        return fromHashCode(value.hashCode());
    }
    // No value gives Hash 0.
    static constexpr Hash of(std::nullopt_t) { return Hash{0}; }
    template <class T>
    static Hash of(const std::optional<T>& value)
    {
        return value ? of(*value) : Hash{0};
    }

    friend constexpr bool operator==(const Hash&, const Hash&) = default;
    constexpr std::int32_t hashCode() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
    }
    std::string toString() const { return RecordText("Hash").field("hash", hash).str(); }
};

} // namespace utils

template <>
struct std::hash<utils::Hash> : utils::HashCodeHasher {};
