// Conversions between UTF-8 and UTF-16 code units, and the 31-based hash over the units.
#include "utils/TextHash.h"

#include "utils/HashCode.h"

#include "Utf8Decoding.h"

namespace utils {

using detail::replacementCharacter;

// Decodes one code point starting at i, which must lie inside the text, and moves i past the bytes
// it used. Lead bytes C0, C1, F5 and above, and stray continuation bytes, give the replacement
// character and consume one byte. The narrowed second-byte ranges reject overlong forms,
// surrogates and values past U+10FFFF.
char32_t detail::decodeUtf8(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        ++i;
        return replacementCharacter;
    }
    std::size_t k = 1;
    for (; k < length; ++k) {
        // A truncated or broken sequence stops here and only its valid prefix is consumed. E2 82
        // 41 yields a replacement after two bytes, and 41 is then decoded as A.
        if (i + k >= text.size()) {
            break;
        }
        const unsigned char next = byte(i + k);
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        if (next < min || next > max) {
            break;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    i += k;
    return k == length ? codePoint : replacementCharacter;
}

namespace {

template <class Visit>
void forEachCodeUnit(std::string_view text, Visit&& visit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t codePoint = detail::decodeUtf8(text, i);
        // Code points above the BMP become a surrogate pair: U+1F600 gives v = 0xF600, so D83D
        // then DE00.
        if (codePoint >= 0x10000) {
            const char32_t v = codePoint - 0x10000;
            visit(static_cast<char16_t>(0xD800 + (v >> 10)));
            visit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            visit(static_cast<char16_t>(codePoint));
        }
    }
}

} // namespace

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string result;
    // No text has more UTF-16 units than UTF-8 bytes, so this reserve covers the whole result.
    result.reserve(utf8.size());
    forEachCodeUnit(utf8, [&](char16_t unit) { result += unit; });
    return result;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string text;
    text.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // A high surrogate joins only a low one that follows it; any unpaired surrogate becomes
        // the replacement character.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacementCharacter;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::int32_t textHashCode(std::string_view utf8)
{
    std::int32_t h = 0;
    // Folds the same units toUtf16 would produce, in order, without building the string; empty
    // text hashes to 0.
    forEachCodeUnit(utf8, [&](char16_t unit) { h = hashStep(h, unit); });
    return h;
}

} // namespace utils
