// The build's own version records and build time.
#include "buildinfo/BuildInfo.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using buildinfo::PluginVersion;

// Both records share the build's numbers and differ only in stage; the hash is pinned, so any
// change to hashCode's combining shows here.
TEST(PluginVersion, TheBuildsTwoRecords)
{
    EXPECT_EQ(PluginVersion::release().toString(), "PluginVersion(major=2023, minor=3, patch=0, stage=RELEASE)");
    EXPECT_EQ(PluginVersion::development().toString(),
              "PluginVersion(major=2023, minor=3, patch=0, stage=DEVELOPMENT)");
    EXPECT_NE(PluginVersion::release(), PluginVersion::development());
    EXPECT_EQ(PluginVersion::release(), (PluginVersion{2023, 3, 0, "RELEASE"}));
    EXPECT_EQ(PluginVersion::release().hashCode(), 1868847587);
}

// Expects the month abbreviation, a day with no padding blank or zero, the four-digit year, then
// two-digit hours, minutes and seconds.
TEST(BuildTime, MonthDayYearAndTime)
{
    const std::string text(buildinfo::buildTime());
    EXPECT_TRUE(std::regex_match(text, std::regex("[A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << text;
}

} // namespace
