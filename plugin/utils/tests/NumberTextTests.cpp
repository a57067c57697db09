// Decimal integers read from stored text, and from text users write with the digits of any script.
#include "utils/Exceptions.h"
#include "utils/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(ParseInt, ReadsSignedDecimalsOverTheWhole32BitRange)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading zeros and a plus sign are accepted; the minimum is written as -2147483647 - 1
    // because the literal 2147483648 alone does not fit in int32.
    for (const Case c : {Case{"0", 0}, Case{"-7", -7}, Case{"+12", 12}, Case{"007", 7}, Case{"2147483647", 2147483647},
                         Case{"-2147483648", -2147483647 - 1}}) {
        EXPECT_EQ(utils::parseInt(c.text), c.value) << c.text;
    }
}

TEST(ParseInt, AnythingButASignAndDigitsIsANumberFormatFailureWithoutMessage)
{
    // One past each end of the int32 range, blanks at either end, repeated signs, hex, fractions,
    // exponents and a character outside ASCII all fail: parseInt takes only an optional sign and
    // ASCII digits.
    for (const char* text :
         {"", "+", "-", "2147483648", "-2147483649", "0x1", "1.0", " 1", "1 ", "+-1", "--1", "1e3", "١"}) {
        try {
            utils::parseInt(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const utils::NumberFormatException& e) {
            // The exception carries an empty message whatever the input was.
            EXPECT_STREQ(e.what(), "") << text;
        }
    }
}

TEST(DecimalDigits, EveryScriptsDigitsCountAndLookAlikesDoNot)
{
    const struct {
        char32_t codePoint;
        std::optional<int> value;
    } cases[] = {
        {U'0', 0},    {U'9', 9},    {U'/', {}},   {U':', {}},   {0x0660, 0},   {0x0669, 9},
        {0x066A, {}}, {0x0BE6, 0},  {0x0E59, 9},  {0x1946, 0},  {0x19DA, {}},  {0xFF10, 0},
        {0xFF19, 9},  {0xFF1A, {}}, {0x104A9, 9}, {0x11F50, 0}, {0x1D7CE, 0},  {0x1D7D1, 3},
        {0x1D7D8, 0}, {0x1D7FF, 9}, {0x1E4F9, 9}, {0x1FBF9, 9}, {0x1FBFA, {}}, {0x00B2, {}},
        {0x2070, {}}, {0x2463, {}}, {0x1369, {}}, {0x3007, {}}, {0x4E09, {}},  {0x10FFFF, {}},
    };
    for (const auto& c : cases) {
        // Each code point maps either to its digit value or to nothing; it is printed in hex so a
        // failure names the code point.
        EXPECT_EQ(utils::decimalDigitValue(c.codePoint), c.value) << std::hex << static_cast<unsigned>(c.codePoint);
    }
}

TEST(DecimalDigits, ATextIsAnIntegerOnlyWhenItIsSignAndDigitsWithin32Bits)
{
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"7", 7},
        {"007", 7},
        {"+3", 3},
        {"-5", -5},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999999999999", {}},
        {"\u0663", 3},
        {"1\u0663", 13},
        {"\U0001D7D1", 3},
        {"-\uFF14\uFF12", -42},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"+-3", {}},
        {"--3", {}},
        {" 7", {}},
        {"7 ", {}},
        {"7 copy", {}},
        {"1.5", {}},
        {"1e3", {}},
        {"x", {}},
        {"\xff", {}},
        {"\xF0\x9D\x9F", {}}, // a digit cut short
    };
    for (const auto& c : cases) {
        // Unlike parseInt, digits of other scripts count and may be mixed with ASCII ones, so 1
        // followed by a digit three reads 13; malformed UTF-8, blanks, trailing text and
        // out-of-range values give an empty optional instead of throwing.
        EXPECT_EQ(utils::parseDecimalInt32(c.text), c.value) << c.text;
    }
}

} // namespace
