/*
 * Checks that toAEVersion picks the stage by its name in any letter case: release, beta and alpha.
 * Any other name, including "rc", the empty name and "beta " with a trailing space, gives
 * DEVELOPMENT. The three numbers pass through unchanged and the last field is 0.
 */
#include "framework/utils/AEVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(AEVersionTest, StageByUpperCaseNameAndPatchAsBug)
{
    struct Case {
        const char* stage;
        ae::Stage expected;
    };
    for (const Case c : {Case{"release", ae::Stage::RELEASE}, Case{"Beta", ae::Stage::BETA},
                         Case{"ALPHA", ae::Stage::ALPHA}, Case{"rc", ae::Stage::DEVELOPMENT},
                         Case{"", ae::Stage::DEVELOPMENT}, Case{"beta ", ae::Stage::DEVELOPMENT}}) {
        const ae::Version v = utils::toAEVersion(buildinfo::PluginVersion{2023, 3, 7, c.stage});
        EXPECT_EQ(v, (ae::Version{2023, 3, 7, c.expected, 0})) << c.stage;
    }
}

} // namespace
