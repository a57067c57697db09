// White-space tests over UTF-8 texts.
#include "utils/Whitespace.h"

#include <algorithm>

namespace utils {
namespace {

// The code point that starts at `i` and its length in bytes; a malformed byte counts as one
// non-white-space character.
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    length = n;
    return cp;
}

} // namespace

bool isWhitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isBlank(std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t length = 0;
        if (!isWhitespace(decodeAt(utf8, i, length))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string trimWhitespace(std::string_view utf8)
{
    std::size_t first = utf8.size();
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t length = 0;
        if (!isWhitespace(decodeAt(utf8, i, length))) {
            first = std::min(first, i);
            end = i + length;
        }
        i += length;
    }
    return first < end ? std::string(utf8.substr(first, end - first)) : std::string();
}

} // namespace utils
