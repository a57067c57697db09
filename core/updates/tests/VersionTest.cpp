/*
 * Tests how text becomes a Version and back. versionFromString reads up to three integers as
 * formatted stream input, taking any one separator and skipping blanks; parts left unread stay -1,
 * a failed read gives 0 and ends the reading, and out-of-range numbers clamp to the int limits.
 * toString and operator<< write major.minor.patch with -1 as it stands, and the library reports
 * its own version and a build time in a fixed form.
 */
#include "wn/Version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

namespace {

using wn::Version;

struct Reading {
    const char* text;
    Version expected;
};

// Names each parameter by its text in the test output.
void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << '"' << reading.text << '"';
}

class VersionFromString : public ::testing::TestWithParam<Reading> {};

TEST_P(VersionFromString, ReadsAsFormattedStreamInput)
{
    const Version read = wn::versionFromString(GetParam().text);
    // The versions are compared as text, so a failure prints readable versions.
    EXPECT_EQ(wn::toString(read), wn::toString(GetParam().expected)) << "text: \"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Texts, VersionFromString,
                         ::testing::Values(Reading{"1.2.3", {1, 2, 3}}, Reading{"1-2-3", {1, 2, 3}},
                                           Reading{" 1 . 2 .  3", {1, 2, 3}}, Reading{"1.2", {1, 2, -1}},
                                           Reading{"1", {1, -1, -1}}, Reading{"", {-1, -1, -1}},
                                           Reading{"1.", {1, -1, -1}}, Reading{"x1.2.3", {0, -1, -1}},
                                           Reading{"1.x.3", {1, 0, -1}}, Reading{"1.2.3-beta", {1, 2, 3}},
                                           Reading{"-1.-1.-1", {-1, -1, -1}}, Reading{"2023.3.0", {2023, 3, 0}},
                                           // Out of range reads as the nearest limit and ends the reading.
                                           Reading{"99999999999.2.3", {2147483647, -1, -1}},
                                           Reading{"1.-99999999999.3", {1, -2147483647 - 1, -1}}));

TEST(Version, TextFormsAndEquality)
{
    EXPECT_EQ(wn::toString(Version()), "-1.-1.-1");
    // The default version reads back equal from its own text.
    EXPECT_TRUE(wn::versionFromString(wn::toString(Version())) == Version());
    std::ostringstream stream;
    stream << Version(23, 5, 0) << "|";
    EXPECT_EQ(stream.str(), "23.5.0|");
    EXPECT_FALSE(Version(1, 2, 3) == Version(1, 2, 4));
    EXPECT_TRUE(Version(1, 2, 3) == Version(1, 2, 3));
}

TEST(Version, LibraryVersionAndBuildTime)
{
    EXPECT_TRUE(wn::version() == Version(2023, 3, 0));
    EXPECT_EQ(wn::versionString(), "2023.3.0");
    // "Nov 17 2023, 16:25:03", the day padded with a blank below 10.
    const std::regex form(
        R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4}, [0-2]\d:[0-5]\d:[0-6]\d)");
    EXPECT_TRUE(std::regex_match(wn::buildTimestampStringCStr(), form)) << wn::buildTimestampStringCStr();
    // The timestamp is fixed and not the time of the call.
    EXPECT_EQ(wn::buildTimestampStringCStr(), wn::buildTimestampStringCStr());
}

} // namespace
