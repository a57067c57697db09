#include "uiStrings/UIStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(UIStrings, MienWatchAboutNamesTheVersionAndBuildTime)
{
    EXPECT_EQ(uiStrings::UIStrings::MienWatch::Plugin::about(2023, 3, 0, "Nov 17 2023, 16:46:39"),
              "Corvane MienWatch version: 2023.3.0 - Nov 17 2023, 16:46:39");
    EXPECT_EQ(uiStrings::UIStrings::MienWatch::Plugin::about(-1, 10, 200, ""),
              "Corvane MienWatch version: -1.10.200 - ");
}

} // namespace
