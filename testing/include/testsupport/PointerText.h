// A pointer as printf's "%p" writes it: the form the simulated host's call log and the plug-in's
// descriptions of handles use.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string pointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

} // namespace testsupport
