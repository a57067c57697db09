// Views over contiguous values and picking elements by position or by flag.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "wn/utils/SelectElements.h"
#include "wn/utils/View.h"

namespace wn::utils {
namespace {

TEST(View, SpansItsRangeAndWritesThroughWhenNotConst)
{
    std::vector<double> values{1, 2, 3, 4};
    // The view spans [begin, end), here the values 2 and 3.
    const View<double> middle(values.data() + 1, values.data() + 3);
    ASSERT_EQ(middle.size(), 2u);
    // A const View still writes through; only the element type, as in View<double const>, makes it
    // read-only.
    middle[1] = 30;
    EXPECT_EQ(values, (std::vector<double>{1, 2, 30, 4}));
    // Index 2 equals the size, so it throws.
    EXPECT_THROW((void)middle[2], std::out_of_range);

    const View<double const> readOnly = middle;
    EXPECT_EQ(std::vector<double>(readOnly.begin(), readOnly.end()), (std::vector<double>{2, 30}));
    EXPECT_EQ(View<double const>(values).toVector(), values);
    EXPECT_TRUE(View<int const>().empty());
    // A default view is empty, with begin equal to end.
    EXPECT_EQ(View<int const>().begin(), View<int const>().end());
}

TEST(SelectElements, ByPositionAppendsInTheOrderGiven)
{
    const std::vector<std::string> source{"a", "b", "c", "d"};
    std::vector<std::string> out{"kept"};
    // Positions may repeat and come in any order; results go after what out already holds.
    selectElements(source, std::vector<std::uint64_t>{3, 0, 3}, out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "d", "a", "d"}));

    // A position past the source throws and appends nothing.
    EXPECT_THROW(selectElements(source, std::vector<std::uint64_t>{1, 4}, out), std::out_of_range);
    EXPECT_THROW(selectElements(source, std::vector<int>{-1}, out), std::out_of_range);
    // Still four: the valid position 1 ahead of 4 was not appended either.
    EXPECT_EQ(out.size(), 4u);
}

TEST(SelectElements, ByFlagKeepsTheFlaggedElementsInOrder)
{
    const std::vector<int> source{10, 11, 12, 13, 14};
    EXPECT_EQ(selectElements(source, {true, false, false, true, true}), (std::vector<int>{10, 13, 14}));
    EXPECT_TRUE(selectElements(source, std::vector<bool>(5, false)).empty());
    // A flag list of the wrong length throws.
    EXPECT_THROW(selectElements(source, {true, false}), std::invalid_argument);
}

} // namespace
} // namespace wn::utils
