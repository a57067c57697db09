// Texts as UTF-16 code units and back, and the 31-based text hash computed over the units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace utils {

// UTF-8 to UTF-16. A malformed sequence becomes one U+FFFD per offending byte run, as a UTF-16
// decoder of the host platform would produce; nothing is dropped silently.
std::u16string toUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate pair makes one code point; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// h = 31 * h + c over the UTF-16 code units of the text, from 0, with 32-bit wrap-around.
std::int32_t textHashCode(std::string_view utf8);

} // namespace utils
