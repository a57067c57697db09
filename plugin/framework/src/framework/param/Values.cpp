// The text forms shared by the value views.
#include "framework/param/Values.h"

#include <cstdio>

namespace framework::param {

std::string addressText(const void* address)
{
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

} // namespace framework::param
