/*
 * Tests the three check functions. Each maps a host error code of its own family to an exception
 * carrying the code, a colon and a text from that family's table. The same number can read
 * differently by family, as code 4 shows. A code missing from a table is printed with the word
 * null.
 */
#include "ae/HostErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row gives the check to call, the code to pass, and the full message the thrown HostException
// must carry.
struct Case {
    const char* family;
    std::function<void(std::int32_t)> check;
    std::int32_t code;
    std::string message;
};

TEST(HostErrors, EachFamilyReadsItsOwnTable)
{
    const auto pf = [](std::int32_t c) { ae::checkPFErr(c); };
    const auto aegp = [](std::int32_t c) { ae::checkAErr(c); };
    const auto sp = [](std::int32_t c) { ae::checkSPErr(c); };
    const Case cases[] = {
        {"PF", pf, 517, "517: Canceled"},
        {"PF", pf, 4, "4: Memory allocation failed"},
        {"PF", pf, 516, "516: Problems using a parameter passed to a callback"},
        {"PF", pf, 519, "519: null"},
        {"PF", pf, -1, "-1: null"},
        {"AEGP", aegp, 2, "2: "},
        {"AEGP", aegp, 4, "4: "},
        {"AEGP", aegp, 7, "7: null"},
        {"AEGP", aegp, 13, "13: Acquire suite failed on a required suite"},
        {"SP", sp, -148, "-148: PICA memory management error"},
        {"SP", sp, 1394689636, "1394689636: PICA suite access error"},
        {"SP", sp, 1397315187, "1397315187: PICA suite access error"},
        {"SP", sp, 1414098537, "1414098537: PICA plug-in atart-up error"},
        {"SP", sp, 1210143604, "1210143604: Errors PICA plug-in atart-up error"},
        {"SP", sp, 558452048, "558452048: PICA error, applies to all PICA suites. See SPTypes.h."},
        {"SP", sp, 512, "512: null"},
    };
    // SCOPED_TRACE labels every failure with its family and code, because all the rows share one
    // loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.code));
        try {
            c.check(c.code);
            // This line is reached only if the check returned for a nonzero code, which no row in
            // the table expects.
            ADD_FAILURE() << "no exception";
        } catch (const ae::HostException& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

// Zero is the success code in all three families, and the class of a thrown exception tells which
// family raised it.
TEST(HostErrors, ZeroPassesAndTheClassNamesTheFamily)
{
    EXPECT_NO_THROW(ae::checkPFErr(0));
    EXPECT_NO_THROW(ae::checkAErr(0));
    EXPECT_NO_THROW(ae::checkSPErr(0));
    EXPECT_THROW(ae::checkPFErr(512), ae::AfterEffectsPFException);
    EXPECT_THROW(ae::checkAErr(1), ae::AfterEffectsAEGPException);
    EXPECT_THROW(ae::checkSPErr(1), ae::AfterEffectsSPException);
}

// These are the row counts of each table, so adding or removing a row changes them.
TEST(HostErrors, TablesHoldTheirRows)
{
    EXPECT_EQ(ae::pfErrors().size(), 8u);
    EXPECT_EQ(ae::aegpErrors().size(), 7u);
    EXPECT_EQ(ae::spErrors().size(), 33u);
}

} // namespace
