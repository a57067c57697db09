// The host's disk id of a parameter id text, computed independently of the framework: the 31-based
// hash over its UTF-16 units (ASCII texts here).
#pragma once

#include <cstdint>
#include <string>

namespace plugintest {

inline std::int32_t diskIdOf(const std::string& text)
{
    std::uint32_t hash = 0;
    for (const char c : text) {
        hash = 31u * hash + static_cast<unsigned char>(c);
    }
    return static_cast<std::int32_t>(hash);
}

} // namespace plugintest
