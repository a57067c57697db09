// White space in texts the plug-in exchanges with the host: blank tests and trimming, over the
// Unicode white-space characters (ASCII controls 9-13 and 28-31, blanks, line and paragraph
// separators, the no-break and ideographic spaces).
#pragma once

#include <string>
#include <string_view>

namespace utils {

bool isWhitespace(char32_t codePoint);

// True for the empty text and for a text made only of white space.
bool isBlank(std::string_view utf8);

// The text without leading and trailing white space.
std::string trimWhitespace(std::string_view utf8);

} // namespace utils
