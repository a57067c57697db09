// Slider values as sizes and segment counts.
#include "solidwatch/components/geo/SliderNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace solidwatch::components::geo;

// sizeOfSlider narrows to the nearest float: 1 + 1e-9 becomes 1.0f, NaN stays NaN and -0.0 keeps
// its sign.
TEST(SliderNumbers, SizesAreTheNearestFloat)
{
    EXPECT_EQ(sizeOfSlider(100.1), 100.1f);
    EXPECT_EQ(sizeOfSlider(1.0 + 1e-9), 1.0f);
    EXPECT_TRUE(std::isnan(sizeOfSlider(std::nan(""))));
    EXPECT_TRUE(std::signbit(sizeOfSlider(-0.0)));
}

// Rounding sends ties to the even neighbour (2.5 to 2, 3.5 to 4, -1.5 to -2) and NaN to 0, and
// saturates out-of-range values. 2147483647.5 ties towards 2147483648, which is even, and then
// saturates to the maximum. The count also raises every negative result to 0.
TEST(SliderNumbers, CountsRoundHalfToEvenThenSaturate)
{
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const struct {
        double value;
        std::int32_t rounded; // the 32-bit conversion
        std::int32_t count; // what reaches the core
    } cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {2.4999, 2, 2},
        {2.5001, 3, 3},
        {0.5, 0, 0},
        {-0.5, 0, 0},
        {-1.5, -2, 0},
        {-3.0, -3, 0},
        {std::nan(""), 0, 0},
        {1e12, highest, highest},
        {-1e12, lowest, 0},
        {2147483647.5, highest, highest},
        {std::numeric_limits<double>::infinity(), highest, highest},
        {-std::numeric_limits<double>::infinity(), lowest, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundToInt32HalfEven(c.value), c.rounded) << c.value;
        EXPECT_EQ(countOfSlider(c.value), c.count) << c.value;
    }
}

} // namespace
