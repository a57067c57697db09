// Helpers that make outside text safe: nesting measured before a recursive parse, control
// characters escaped before logging.
#include "logging/Escaped.h"
#include "wn/utils/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JsonNestingDepth, CountsBracketsOutsideStringsOnly)
{
    struct Case {
        std::string json;
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"42", 0},
        {R"("[[[{{{")", 0},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"({"a":"\"[[[","b":[]})", 2}, // an escaped quote does not end the string
        {R"({"a":"\\","b":[[]]})", 3}, // an escaped backslash does
        {"[][][]", 1},
        {"]]]][[", 2}, // closing brackets never take the depth below zero
        {"[[[[", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wn::utils::jsonNestingDepth(c.json, 64), c.depth) << c.json;
    }
}

TEST(JsonNestingDepth, StopsJustPastTheLimit)
{
    const std::string deep = std::string(80000, '[') + std::string(80000, ']');
    EXPECT_EQ(wn::utils::jsonNestingDepth(deep, 64), 65u);
    EXPECT_EQ(wn::utils::jsonNestingDepth(std::string(64, '{') + std::string(64, '}'), 64), 64u);
}

TEST(Escaped, ControlCharactersAndBackslashesAreWrittenAsEscapes)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain text", "plain text"},
        {"line\r\nbreak\ttab", "line\\x0D\\x0Abreak\\x09tab"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7F", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\u009B31m"},
        {"caf\xC3\xA9 \xC2\xA0nbsp", "caf\xC3\xA9 \xC2\xA0nbsp"}, // other UTF-8 stays
        {"cut\xC2", "cut\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logging::escaped(c.text), c.expected) << c.expected;
    }
}

} // namespace
