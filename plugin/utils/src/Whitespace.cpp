// White-space tests over UTF-8 texts.
#include "utils/Whitespace.h"

#include "Utf8Decoding.h"

#include <algorithm>

namespace utils {

bool isWhitespace(char32_t c)
{
    // Counts as white space the controls 0x09 to 0x0D and 0x1C to 0x1F, the space, NEL, no-break
    // space, and the Unicode space and separator code points listed.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isBlank(std::string_view utf8)
{
    // An empty text has no non-white code point, so it counts as blank.
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (!isWhitespace(detail::decodeUtf8(utf8, i))) {
            return false;
        }
    }
    return true;
}

std::string trimWhitespace(std::string_view utf8)
{
    // first starts past the end and end starts at 0, so a text with no non-white code point fails
    // first < end and yields an empty string.
    std::size_t first = utf8.size();
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        if (!isWhitespace(detail::decodeUtf8(utf8, i))) {
            first = std::min(first, start);
            // end marks the byte after the latest non-white code point. For example, " ab " gives
            // first 1 and end 3, so the result is "ab".
            end = i;
        }
    }
    return first < end ? std::string(utf8.substr(first, end - first)) : std::string();
}

} // namespace utils
