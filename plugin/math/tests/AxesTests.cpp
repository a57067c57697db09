// The change between the tracker's axes and the host's.
#include "math/Axes.h"

#include <gtest/gtest.h>

namespace {

TEST(AxesTest, PositionsFlipYAndZ)
{
    EXPECT_EQ(utils::toAEPosition({1, 2, 3}), math::Vec3F(1, -2, -3));
    // Converting there and back returns the input, since the flip undoes itself.
    EXPECT_EQ(utils::toWorldPosition(utils::toAEPosition({1, 2, 3})), math::Vec3F(1, 2, 3));
}

TEST(AxesTest, RotationsAreExactInSinglePrecision)
{
    constexpr float pi = 3.1415927f;
    // With the float pi, the products land exactly on 180, -90 and 45.
    EXPECT_EQ(utils::toAERotations({pi, pi / 2, -pi / 4}), math::Vec3F(180, -90, 45));
    EXPECT_EQ(utils::toWorldRotations({180, 90, -45}), math::Vec3F(3.1415927f, -1.5707964f, 0.7853982f));
    // The round trip gives exactly 1 for each component, because the negations on y and z cancel
    // out.
    EXPECT_EQ(utils::toAERotations(utils::toWorldRotations({1, 1, 1})), math::Vec3F(1, 1, 1));
}

} // namespace
