// Outside text (server replies, file contents, names from a peer) made safe to put in a log line.
#pragma once

#include <string>
#include <string_view>

namespace logging {

// The text with every control character written as \xNN: the C0 controls (line breaks and the
// terminal's escape introducer among them), DEL, the C1 controls in their UTF-8 form (C2 80 to C2 9F,
// written \u0080 to \u009F) and the backslash itself (\\). Everything else, other UTF-8 included,
// is kept.
std::string escaped(std::string_view text);

} // namespace logging
