// UTF-16 to UTF-8.
#include "utils/Utf16.h"

namespace utils {
namespace {

// Picks the UTF-8 length from the code point's range: one byte below U+0080, two below U+0800,
// three below U+10000, four otherwise. For example, U+00E9 gives 0xC3 0xA9.
void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::string fromUtf16(std::u16string_view utf16)
{
    std::string out;
    // Each UTF-16 unit yields at least one byte, so the input size is a lower bound for the output
    // size.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate followed by a low one forms a single code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the extra ++i skips the low unit.
        if (isHigh(u) && i + 1 < utf16.size() && isLow(utf16[i + 1])) {
            append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            append(out, 0xFFFD);
        } else {
            append(out, u);
        }
    }
    return out;
}

std::u16string_view utf16UpToNul(const char16_t* text)
{
    // A null pointer is read as an empty text.
    if (!text) {
        return {};
    }
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return {text, n};
}

} // namespace utils
