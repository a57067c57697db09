// INI text with nested sections. Lines are placed iteratively so that deep nesting cannot exhaust
// the stack.
#include "INI/Parser.h"

#include <cstdio>
#include <stdexcept>

namespace INI {

namespace {

constexpr char const* blanks = " \t\r\n";

std::string trimmed(std::string const& text)
{
    // A text of blanks only has no first non-blank, so it trims to empty.
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

Parser::Parser(std::istream& input) : input(input)
{
    parse(root);
}

void Parser::fail(char const* message) const
{
    char buffer[64];
    // The 64-byte buffer holds only the suffix; the message is joined afterwards, so it is never
    // cut.
    std::snprintf(buffer, sizeof buffer, " on line #%ld", lineNumber);
    throw std::runtime_error(std::string(message) + buffer);
}

void Parser::parse(Level& level)
{
    Level* current = &level;
    while (std::getline(input, line)) {
        // Counted before comment and blank lines are skipped, so failures report the file's own
        // line.
        ++lineNumber;
        if (!line.empty() && (line.front() == '#' || line.front() == ';')) {
            continue;
        }
        const std::string text = trimmed(line);
        if (text.empty()) {
            continue;
        }
        if (text.front() == '[') {
            // The section's depth is its count of leading '['; a text of '[' alone counts all its
            // characters.
            const std::size_t depth =
                text.find_first_not_of('[') == std::string::npos ? text.size() : text.find_first_not_of('[');
            // A section may go at most one level below the current one: after "[a]" (depth 1),
            // "[[[b]]]" (depth 3) fails.
            if (depth > current->depth + 1) {
                fail("section with wrong depth");
            }
            Level* owner = current;
            // Climbs to the nearest level shallower than the new section, e.g. from depth 2 back
            // to the root for "[c]".
            while (owner->depth >= depth) {
                owner = owner->parent;
            }
            // Strips `depth` characters from each end: "[[b]]" gives "b".
            const std::string name = text.size() >= 2 * depth ? text.substr(depth, text.size() - 2 * depth) : "";
            auto [section, added] = owner->sections.try_emplace(name);
            // A section placed before carries depth 1 or more.
            if (section->second.depth != 0) {
                fail("duplicate section name on the same level");
            }
            section->second.depth = depth;
            section->second.parent = owner;
            owner->orderedSections.push_back(section);
            current = &section->second;
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string::npos) {
            fail("no '=' found");
        }
        // The value is trimmed before its comment is cut, so "1 # x" keeps "1 ". When '#' is
        // present, ';' is not looked for: "x;y#z" gives "x;y".
        std::string value = trimmed(text.substr(equals + 1));
        if (const auto hash = value.find('#'); hash != std::string::npos) {
            value.erase(hash);
        } else if (const auto semicolon = value.find(';'); semicolon != std::string::npos) {
            value.erase(semicolon);
        }
        const std::string key = trimmed(text.substr(0, equals));
        auto [entry, added] = current->values.try_emplace(key, std::move(value));
        if (!added) {
            fail("duplicated key found");
        }
        current->orderedValues.push_back(entry);
    }
}

} // namespace INI
