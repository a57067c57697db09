// Numbers read from text as the stored forms of the plug-in write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace utils {

// A decimal integer in the signed 32-bit range: an optional sign ('+' or '-') and one or more digits,
// nothing else. Any other text, a value outside the range included, raises NumberFormatException.
std::int32_t parseInt(std::string_view text);

} // namespace utils
