// A single pass over a JSON text that tracks strings and bracket depth.
#include "wn/utils/JsonNesting.h"

#include <algorithm>

namespace wn::utils {

std::size_t jsonNestingDepth(std::string_view json, std::size_t limit)
{
    // The text is not validated. For example, [{"a":[1]}] returns 3, and brackets inside strings
    // do not count.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escape = false;
    for (const char c : json) {
        if (inString) {
            // A backslash escapes the next character, so \" does not end the string.
            if (escape) {
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops as soon as the limit is passed, so deeper text costs no further scanning.
            if (deepest > limit) {
                return limit + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace wn::utils
