// Outside text in log lines: control characters escaped, long texts cut at a whole character.
#include "log/Escaped.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using logging::escapedExcerpt;

TEST(EscapedExcerpt, ControlCharactersAndTheBackslashAreWrittenOut)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"plain {\"a\":1}", "plain {\"a\":1}"},
        {"line\nbreak\r", "line\\x0Abreak\\x0D"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {"del\x7F", "del\\x7F"},
        {"csi \xC2\x9B"
         "2J",
         "csi \\u009B2J"},
        {"back\\slash", "back\\\\slash"},
        {"\xC3\xBC and \xE2\x82\xAC", "\xC3\xBC and \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapedExcerpt(c.text), c.expected) << c.expected;
    }
}

TEST(EscapedExcerpt, ALongTextIsCutAtAWholeCharacterAndGivesItsLength)
{
    EXPECT_EQ(escapedExcerpt("abcdef", 6), "abcdef");
    EXPECT_EQ(escapedExcerpt("abcdefg", 6), "abcdef... (7 bytes)");
    // "ü" is two bytes: a cut through it keeps neither.
    EXPECT_EQ(escapedExcerpt("abcde\xC3\xBCz", 6), "abcde... (8 bytes)");
    EXPECT_EQ(escapedExcerpt(std::string(1'000'000, '\n')).size(),
              512u * 4 + std::string("... (1000000 bytes)").size());
}

} // namespace
