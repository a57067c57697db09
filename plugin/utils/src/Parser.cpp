// The two leaf parsers of the kit.
#include "utils/Parser.h"

#include <algorithm>

namespace utils {
namespace {

// Bytes of the UTF-8 character whose lead byte is `lead` (1 for a stray continuation byte).
std::size_t characterLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

std::optional<ParserOutput<std::string>> TermIn::parse(const ParserInput& input) const
{
    const auto pos = static_cast<std::size_t>(input.pos);
    if (input.pos < 0 || pos >= input.string.size()) {
        return std::nullopt;
    }
    const std::size_t length =
        std::min(characterLength(static_cast<unsigned char>(input.string[pos])), input.string.size() - pos);
    const std::string_view character = input.string.substr(pos, length);
    for (std::size_t i = 0; i < accepted_.size();) {
        const std::size_t n = characterLength(static_cast<unsigned char>(accepted_[i]));
        if (std::string_view(accepted_).substr(i, n) == character) {
            return ParserOutput<std::string>{std::string(character), input.pos + static_cast<std::int32_t>(length)};
        }
        i += n;
    }
    return std::nullopt;
}

// The matcher runs in breadth-first mode (a GNU extension of the standard library): the default
// depth-first matcher recurses once per repeated character and overflows the stack on long texts.
RegexParser::RegexParser(const std::string& pattern, bool ignoreCase)
    : regex_(pattern,
             std::regex::ECMAScript | std::regex_constants::__polynomial |
                 (ignoreCase ? std::regex::icase : std::regex::flag_type{}))
{}

std::optional<ParserOutput<std::string>> RegexParser::parse(const ParserInput& input) const
{
    if (input.pos < 0 || static_cast<std::size_t>(input.pos) > input.string.size()) {
        return std::nullopt;
    }
    const char* begin = input.string.data();
    const char* at = begin + input.pos;
    const char* end = begin + input.string.size();
    auto flags = std::regex_constants::match_continuous;
    if (input.pos > 0) {
        flags |= std::regex_constants::match_prev_avail;
    }
    std::cmatch match;
    if (!std::regex_search(at, end, match, regex_, flags)) {
        return std::nullopt;
    }
    return ParserOutput<std::string>{match.str(0), input.pos + static_cast<std::int32_t>(match.length(0))};
}

} // namespace utils
