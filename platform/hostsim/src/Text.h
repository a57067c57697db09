// UTF-8 and UTF-16 conversions for texts that cross the host boundary.
#pragma once

#include "hostsdk/Basic.h"

#include <string>

namespace hostsim {

std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);
// A NUL-terminated UTF-16 host text as UTF-8 (null gives the empty text).
std::string fromUtf16(const A_UTF16Char* text);
// The bytes of a NUL-terminated UTF-16 copy of a UTF-8 text (for memory handles).
std::string utf16Bytes(const std::string& utf8);

} // namespace hostsim
