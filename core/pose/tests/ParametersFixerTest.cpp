// Fixed/free parameter maps and the round trip through them.
#include <gtest/gtest.h>

#include "lm/ParametersFixer.h"

namespace {

using lm::ParametersFixer;
// Marks full positions that have no free index, i.e. fixed parameters.
constexpr std::size_t U = ParametersFixer::UNDEFINED_IDX;

TEST(ParametersFixer, MapsFreeParametersInFullOrder)
{
    // True flags fix a parameter: positions 1, 3 and 4 are fixed, 0 and 2 stay free.
    const ParametersFixer fixer({10, 11, 12, 13, 14}, {false, true, false, true, true});
    ASSERT_EQ(fixer.notFixedSize(), 2u);
    EXPECT_EQ(fixer.notFixedToAllIdx(0), 0u);
    // Free index 1 is the second free position in full order, which is full index 2.
    EXPECT_EQ(fixer.notFixedToAllIdx(1), 2u);
    // The reverse map gives each free position its free index and U for fixed ones.
    const std::vector<std::size_t> expected{0, U, 1, U, U};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(fixer.allToNotFixedIdx(i), expected[i]) << i;

    // Keeps only the values at free positions 0 and 2 of a full-length vector.
    EXPECT_EQ(fixer.separateNotFixedParams({20, 21, 22, 23, 24}), (std::vector<double>{20, 22}));
    // Free values go to positions 0 and 2; fixed positions take the initial values 11, 13 and 14.
    EXPECT_EQ(fixer.mergeParams({1, 2}), (std::vector<double>{1, 11, 2, 13, 14}));
    EXPECT_EQ(fixer.initialAllParams(), (std::vector<double>{10, 11, 12, 13, 14}));

    // A copy must keep both maps and the initial values.
    const ParametersFixer copy(fixer);
    EXPECT_EQ(copy.mergeParams({1, 2}), fixer.mergeParams({1, 2}));
    EXPECT_EQ(copy.allToNotFixedIdx(4), U);
}

TEST(ParametersFixer, NothingFixedIsTheIdentity)
{
    // An empty mask and an all-false mask must behave alike: nothing fixed.
    for (const std::vector<bool>& mask : {std::vector<bool>{}, std::vector<bool>{false, false, false}}) {
        const ParametersFixer fixer({1, 2, 3}, mask);
        ASSERT_EQ(fixer.notFixedSize(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fixer.allToNotFixedIdx(i), i);
            EXPECT_EQ(fixer.notFixedToAllIdx(i), i);
        }
        EXPECT_EQ(fixer.mergeParams({7, 8, 9}), (std::vector<double>{7, 8, 9}));
        EXPECT_EQ(fixer.separateNotFixedParams({7, 8, 9}), (std::vector<double>{7, 8, 9}));
    }
}

TEST(ParametersFixer, EverythingFixedHasNoFreeParameters)
{
    // With every flag set, merging an empty vector gives back the initial parameters.
    const ParametersFixer fixer({1, 2}, {true, true});
    EXPECT_EQ(fixer.notFixedSize(), 0u);
    EXPECT_TRUE(fixer.separateNotFixedParams({5, 6}).empty());
    EXPECT_EQ(fixer.mergeParams({}), (std::vector<double>{1, 2}));
    EXPECT_EQ(fixer.allToNotFixedIdx(0), U);
    EXPECT_EQ(fixer.allToNotFixedIdx(1), U);
}

TEST(ParametersFixer, EmptyFixerPassesVectorsThrough)
{
    // A default fixer holds no parameters, so only empty vectors pass through.
    const ParametersFixer fixer;
    EXPECT_EQ(fixer.notFixedSize(), 0u);
    EXPECT_TRUE(fixer.mergeParams({}).empty());
    EXPECT_TRUE(fixer.separateNotFixedParams({}).empty());
}

} // namespace
