// UTF-8 and UTF-16 conversions for texts that cross the host boundary.
#include "Text.h"

namespace hostsim {

// Decodes by the lead byte's high bits: below 0x80 one byte, 110xxxxx two, 1110xxxx three, and any
// other byte is read as a four-byte lead keeping its low three bits. Each following byte adds its
// low six bits. For example, "é" is C3 A9: 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u16string toUtf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // Stops at the end of the text, so a sequence cut short uses only the bytes present; `i`
        // still advances by `n`, which ends the outer loop.
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        i += n;
        // Code points from 0x10000 become a surrogate pair. For example, U+1F600 less 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

std::string toUtf8(const std::u16string& utf16)
{
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate takes the next unit as its low half when there is one; at the end of
        // the text it is encoded on its own as three bytes.
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < utf16.size())
            cp = 0x10000 + ((cp - 0xd800) << 10) + (utf16[++i] - 0xdc00);
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

// A null pointer skips the loop and gives the empty text.
std::string fromUtf16(const A_UTF16Char* text)
{
    std::u16string units;
    for (const A_UTF16Char* p = text; p && *p; ++p)
        units.push_back(static_cast<char16_t>(*p));
    return toUtf8(units);
}

// The bytes are the UTF-16 units in the machine's byte order. "A" gives units {0x41, 0}, four
// bytes, of which three are kept.
std::string utf16Bytes(const std::string& utf8)
{
    std::u16string units = toUtf16(utf8);
    units.push_back(0);
    return std::string(reinterpret_cast<const char*>(units.data()),
                       units.size() * 2 - 1); // the handle adds one NUL byte
}

} // namespace hostsim
