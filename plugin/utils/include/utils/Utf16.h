// UTF-16 texts of the host (names, expressions, drawn strings) to the plug-in's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace utils {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// The units of a NUL-terminated UTF-16 text up to its first zero unit; null gives the empty text.
std::u16string_view utf16UpToNul(const char16_t* text);

} // namespace utils
