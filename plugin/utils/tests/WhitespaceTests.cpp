#include "utils/Whitespace.h"

#include <gtest/gtest.h>

namespace {

TEST(WhitespaceTest, BlankTexts)
{
    for (const char* blank : {"", " ", "\n", "\t\r\n\v\f", "\u00a0", "\u2028\u2029", "\u3000"}) {
        EXPECT_TRUE(utils::isBlank(blank)) << blank;
    }
    for (const char* text : {"a", " a ", "\n.\n", "\xff", "\u200b"}) {
        EXPECT_FALSE(utils::isBlank(text)) << text;
    }
}

TEST(WhitespaceTest, TrimRemovesOnlyTheEnds)
{
    EXPECT_EQ(utils::trimWhitespace("  two  three\r"), "two  three");
    EXPECT_EQ(utils::trimWhitespace("\u00a0ü\u3000"), "ü");
    EXPECT_EQ(utils::trimWhitespace(" \t "), "");
    EXPECT_EQ(utils::trimWhitespace("x"), "x");
}

} // namespace
