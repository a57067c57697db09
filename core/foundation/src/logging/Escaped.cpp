// Escaping of control characters for log lines.
#include "logging/Escaped.h"

#include <cstdio>

namespace logging {

std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char code[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(code, sizeof(code), "\\x%02X", byte);
            out += code;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control such as the single-character CSI, which some terminals obey.
            std::snprintf(code, sizeof(code), "\\u%04X", next);
            out += code;
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace logging
