// Numbers in stored byte forms, which are little-endian whatever the machine.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace wn::utils {

// Writes the sizeof(T) little-endian bytes of `value` at `out`.
template <class T>
void storeLittleEndian(void* out, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::array<unsigned char, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes.begin(), bytes.end());
    std::memcpy(out, bytes.data(), sizeof(T));
}

// Reads a T from its sizeof(T) little-endian bytes at `in`.
template <class T>
T loadLittleEndian(const void* in)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::array<unsigned char, sizeof(T)> bytes;
    std::memcpy(bytes.data(), in, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes.begin(), bytes.end());
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

} // namespace wn::utils
