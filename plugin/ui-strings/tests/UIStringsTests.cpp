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

TEST(UIStrings, AnalysisProgressRoundsToTheNearestWholePercent)
{
    using uiStrings::UIStrings::SolidWatch::Analysis::progress;
    struct Case {
        float percent;
        const char* text;
    };
    for (const Case c : {Case{0.0f, "Analysis progress: 0%"}, Case{0.49f, "Analysis progress: 0%"},
                         Case{0.5f, "Analysis progress: 1%"}, Case{41.6f, "Analysis progress: 42%"},
                         Case{99.5f, "Analysis progress: 100%"}, Case{100.0f, "Analysis progress: 100%"}}) {
        EXPECT_EQ(progress(utils::Percent{c.percent}), c.text) << c.percent;
    }
}

} // namespace
