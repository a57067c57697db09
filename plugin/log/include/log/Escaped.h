// Outside text (a project's saved data, a peer's message) made safe to put in a log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logging {

// At most `limit` bytes of the text, cut back to a whole UTF-8 character, with every control character
// written as \xNN (the C0 controls, line breaks and the terminal's escape introducer among them, and
// DEL), the C1 controls in their UTF-8 form as \u0080 to \u009F and the backslash as \\. A longer text
// ends in "... (<n> bytes)" with its whole length. Other UTF-8 is kept as it is.
std::string escapedExcerpt(std::string_view text, std::size_t limit = 512);

} // namespace logging
