// The module's one UTF-8 decoder, shared by the UTF-16 conversion and the white-space tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace utils::detail {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point at `i` and advances past it. A malformed sequence (overlong, surrogate,
// above U+10FFFF, cut short) yields U+FFFD for its maximal invalid prefix. Requires i < text.size().
char32_t decodeUtf8(std::string_view text, std::size_t& i);

} // namespace utils::detail
