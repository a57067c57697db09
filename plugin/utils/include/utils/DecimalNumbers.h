// Decimal numbers written with the digits of any script: the value of a Unicode decimal digit
// (general category Nd, Unicode 15), and the 32-bit integer that a whole text spells.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace utils {

// 0 to 9 for a decimal digit of any script ("3", U+0663, U+1D7D1 alike), none for anything else.
std::optional<int> decimalDigitValue(char32_t codePoint);

// An optional single "+" or "-", then one or more decimal digits and nothing else, within the 32-bit
// signed range; none for any other text (empty, blanks, other characters, overflow, bad UTF-8).
std::optional<std::int32_t> parseDecimalInt32(std::string_view utf8);

} // namespace utils
