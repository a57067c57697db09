/*
 * Tests hash mixing and Base64 encoding. HashBuilder folds each written Hash into a seed that
 * starts at 0, so order matters. The encoder breaks its output into lines of 72 characters, each
 * ended by a line feed.
 */
#include "wn/utils/Base64.h"
#include "wn/utils/Hash.h"

#include <gtest/gtest.h>

namespace wn::utils {
namespace {

std::string repeated(std::string const& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(HashBuilder, MixesInOrder)
{
    // From seed 0, the first write yields its value plus 0x9e3779b9.
    EXPECT_EQ(HashBuilder().write(Hash(0)).build().getValue(), 0x9e3779b9u);
    EXPECT_EQ(HashBuilder().write(Hash(1)).build().getValue(), 0x9e3779bau);
    EXPECT_NE(HashBuilder().write(Hash(1)).write(Hash(2)).build(), HashBuilder().write(Hash(2)).write(Hash(1)).build());
    // Second step by hand: seed ^= (seed << 6) + 2 + (seed >> 2) + 0x9e3779b9, wrapping.
    const std::uint64_t s = 0x9e3779bau;
    EXPECT_EQ(HashBuilder().write(Hash(1)).write(Hash(2)).build().getValue(),
              s ^ ((s << 6) + 2 + (s >> 2) + 0x9e3779b9u));
    const std::uint64_t big = ~0ull;
    // ~0 plus 0x9e3779b9 wraps modulo 2^64 to 0x9e3779b8.
    EXPECT_EQ(HashBuilder().write(Hash(big)).build().getValue(), big + 0x9e3779b9u); // wraps around
    EXPECT_EQ(Hash(), Hash(0));
    EXPECT_TRUE(Hash(1) < Hash(~0ull));
}

TEST(Base64, LinesOf72EndedByLineFeeds)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Man", "TWFu\n"},
        {"Ma", "TWE=\n"},
        {"M", "TQ==\n"},
        {std::string("\xfb\xff\xbf", 3), "+/+/\n"},
        {std::string(54, 'a'), repeated("YWFh", 18) + "\n"},
    };
    for (auto const& c : cases) {
        // Starting from "untouched" shows that the output is replaced, not appended to.
        std::string out = "untouched";
        ASSERT_TRUE(encodeBase64(c.in, out));
        EXPECT_EQ(out, c.out);
    }

    std::string twoLines;
    // 54 bytes fill exactly one 72-character line, so a 55th starts a second line holding "YQ==".
    ASSERT_TRUE(encodeBase64(std::string(55, 'a'), twoLines));
    EXPECT_EQ(twoLines.size(), 72u + 1 + 4 + 1);
    EXPECT_EQ(twoLines.substr(72), "\nYQ==\n");

    // The encoder ends even an empty message with its line feed, so there is always output.
    std::string empty = "untouched";
    EXPECT_TRUE(encodeBase64("", empty));
    EXPECT_EQ(empty, "\n");
}

} // namespace
} // namespace wn::utils
