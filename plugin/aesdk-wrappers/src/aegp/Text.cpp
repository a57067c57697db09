// Texts at the host boundary: NUL-terminated UTF-16 names and expressions, and texts in memory handles.
#include "ae/aegp/Lock.h"

#include "utils/TextHash.h"

#include <exception>

namespace ae::aegp {

std::string utf16ToUtf8(const A_UTF16Char* units)
{
    std::string text;
    for (std::size_t i = 0; units[i] != 0; ++i) {
        char32_t c = units[i];
        // A surrogate pair makes one code point; a lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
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

std::u16string utf8ToUtf16z(std::string_view text)
{
    std::u16string units = utils::toUtf16(text);
    units.push_back(u'\0');
    return units;
}

std::string readUtf16Handle(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    return lock<A_UTF16Char>(memory, handle, [](const A_UTF16Char* units) { return utf16ToUtf8(units); });
}

std::pair<std::string, std::string> readAndFreeBoth(const AEGP_MemorySuite1& memory, AEGP_MemHandle first,
                                                    AEGP_MemHandle second,
                                                    std::string (*read)(const AEGP_MemorySuite1&, AEGP_MemHandle))
{
    std::pair<std::string, std::string> texts;
    std::exception_ptr failure;
    try {
        texts.first = read(memory, nonNull(first));
        texts.second = read(memory, nonNull(second));
    } catch (...) {
        failure = std::current_exception();
    }
    for (AEGP_MemHandle handle : {first, second}) {
        if (!handle) {
            continue;
        }
        try {
            checkAErr(AE_SUITE_CALL(memory, AEGP_FreeMemHandle)(handle));
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return texts;
}

} // namespace ae::aegp
