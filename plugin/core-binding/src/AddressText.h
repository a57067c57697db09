// The text and hash code of a native address, for records that are equal by the handle they hold.
#pragma once

#include "utils/HashCode.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace corvane::wn::detail {

// "0x" followed by the address in lower-case hexadecimal.
inline std::string addressText(const void* address)
{
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

inline std::int32_t addressHashCode(const void* address)
{
    return utils::longHashCode(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address)));
}

} // namespace corvane::wn::detail
