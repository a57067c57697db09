// Escaping and shortening of outside text for log lines.
#include "log/Escaped.h"

#include <cstdio>

namespace logging {
namespace {

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The longest prefix of at most `limit` bytes that does not end inside a multi-byte character.
std::string_view wholeCharacters(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && isContinuationByte(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

std::string escapedExcerpt(std::string_view text, std::size_t limit)
{
    const std::string_view shown = wholeCharacters(text, limit);
    std::string out;
    out.reserve(shown.size() + 32);
    char code[8];
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        const auto next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0u;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control such as the single-character CSI, which some terminals obey.
            std::snprintf(code, sizeof code, "\\u%04X", next);
            out += code;
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (shown.size() < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

} // namespace logging
