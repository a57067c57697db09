#include "utils/Utf16.h"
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

TEST(Utf16Test, DecodesPairsAndReplacesLoneSurrogates)
{
    EXPECT_EQ(utils::fromUtf16(u"Aü€😀"), "Aü€😀");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(utils::fromUtf16(lone), "a\uFFFDb\uFFFD");
    const char16_t withNul[] = {u'x', u'y', 0, u'z', 0};
    EXPECT_EQ(utils::utf16UpToNul(withNul), u"xy");
    EXPECT_EQ(utils::utf16UpToNul(nullptr), u"");
}

} // namespace
