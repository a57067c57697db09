// Numbers read from text: as the stored forms of the plug-in write them (ASCII digits), and as users
// write them, with the decimal digits of any script (Unicode 15, general category Nd).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace utils {

// A decimal integer in the signed 32-bit range: an optional sign ('+' or '-') and one or more digits,
// nothing else. Any other text, a value outside the range included, raises NumberFormatException.
std::int32_t parseInt(std::string_view text);

// 0 to 9 for a decimal digit of any script ("3", U+0663, U+1D7D1 alike), none for anything else.
std::optional<int> decimalDigitValue(char32_t codePoint);

// parseInt's rule over the decimal digits of any script, for numbers users write (layer names): none
// for any other text (empty, blanks, other characters, overflow, bad UTF-8).
std::optional<std::int32_t> parseDecimalInt32(std::string_view utf8);

} // namespace utils
