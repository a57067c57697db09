#include "utils/Whitespace.h"

#include <gtest/gtest.h>

namespace {

TEST(WhitespaceTest, BlankTexts)
{
    for (const char* blank : {"", " ", "\n", "\t\r\n\v\f", "\u00a0", "\u2028\u2029", "\u3000"}) {
        EXPECT_TRUE(utils::isBlank(blank)) << blank;
    }
    // Malformed bytes are never white space, not even an overlong or cut-short encoding of a blank.
    for (const char* text : {"a", " a ", "\n.\n", "\xff", "\u200b", "\xC0\xA0", "\xE0\x80\xA0", "\xE3\x80"}) {
        EXPECT_FALSE(utils::isBlank(text)) << text;
    }
}

TEST(WhitespaceTest, TrimRemovesOnlyTheEnds)
{
    EXPECT_EQ(utils::trimWhitespace("  two  three\r"), "two  three");
    EXPECT_EQ(utils::trimWhitespace("\u00a0ü\u3000"), "ü");
    EXPECT_EQ(utils::trimWhitespace(" \t "), "");
    EXPECT_EQ(utils::trimWhitespace("x"), "x");
    // A malformed run at an end is kept whole.
    EXPECT_EQ(utils::trimWhitespace(" \xE2\x82 x\xE3\x80 "), "\xE2\x82 x\xE3\x80");
}

} // namespace
