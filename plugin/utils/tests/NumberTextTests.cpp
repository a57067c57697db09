// Decimal integers read from stored text.
#include "utils/Exceptions.h"
#include "utils/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ParseInt, ReadsSignedDecimalsOverTheWhole32BitRange)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    for (const Case c : {Case{"0", 0}, Case{"-7", -7}, Case{"+12", 12}, Case{"007", 7}, Case{"2147483647", 2147483647},
                         Case{"-2147483648", -2147483647 - 1}}) {
        EXPECT_EQ(utils::parseInt(c.text), c.value) << c.text;
    }
}

TEST(ParseInt, AnythingButASignAndDigitsIsANumberFormatFailureWithoutMessage)
{
    for (const char* text :
         {"", "+", "-", "2147483648", "-2147483649", "0x1", "1.0", " 1", "1 ", "+-1", "--1", "1e3", "١"}) {
        try {
            utils::parseInt(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const utils::NumberFormatException& e) {
            EXPECT_STREQ(e.what(), "") << text;
        }
    }
}

} // namespace
