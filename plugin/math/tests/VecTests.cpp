// Vectors and matrices: storage order, float-exact products, lengths and text forms.
#include "math/Mat4F.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

using math::Mat4F;
using math::Vec2F;
using math::Vec3F;
using math::Vec4F;

// Checks both builders against the raw storage and against col().
TEST(Mat4F, StoresColumnByColumn)
{
    const Mat4F rows = Mat4F::fromRowMajorArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Row-major arguments come out transposed in storage: row 0's values 1, 2, 3 and 4 land at
    // indices 0, 4, 8 and 12.
    EXPECT_EQ(rows.a, (std::array<float, 16>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
    const Mat4F columns = Mat4F::fromColumnMajorArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(columns.a, (std::array<float, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Row 0 of each: the first elements of the four columns.
    EXPECT_EQ((Vec4F{rows.col(0).x(), rows.col(1).x(), rows.col(2).x(), rows.col(3).x()}), (Vec4F{1, 2, 3, 4}));
    EXPECT_EQ((Vec4F{columns.col(0).x(), columns.col(1).x(), columns.col(2).x(), columns.col(3).x()}),
              (Vec4F{1, 5, 9, 13}));
    // col(3) reads indices 12 to 15.
    EXPECT_EQ(columns.col(3), (Vec4F{13, 14, 15, 16}));
    // Both sides of the 0..3 range throw.
    EXPECT_THROW(columns.col(4), utils::IndexOutOfBoundsException);
    EXPECT_THROW(columns.col(-1), utils::IndexOutOfBoundsException);
}

TEST(Mat4F, TimesTransformsPoints)
{
    // A point, a direction with mixed magnitudes, and zero; the identity must return each one bit
    // for bit.
    const Vec4F vectors[] = {{1, 2, 3, 1}, {-0.5f, 1e6f, 0, 0}, {0, 0, 0, 0}};
    for (const Vec4F& v : vectors) {
        EXPECT_EQ(Mat4F::IDENTITY.times(v), v) << v.toString();
    }

    const Mat4F translation = Mat4F::fromRowMajorArgs(1, 0, 0, 10, 0, 1, 0, -20, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    // Row 0, column 3 sits at index 4 * 3 + 0 = 12.
    EXPECT_EQ(translation.a[12], 10.0f);
    // (1, 2, 3, 1) picks up the last column: 1 + 10 = 11, 2 - 20 = -18, 3 + 0.5 = 3.5, and w stays
    // 1.
    EXPECT_EQ(translation.times(Vec4F(Vec3F{1, 2, 3}, 1)), (Vec4F{11, -18, 3.5f, 1}));

    // Projecting a model point: a camera with focal length 2 looking along -z, then divide by w.
    const Mat4F projection = Mat4F::fromRowMajorArgs(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0);
    const Vec4F clip = projection.times(Vec4F(Vec3F{1, -2, -4}, 1));
    // The product is (2, -4, -4, 4); dividing by w = 4 gives (0.5, -1, -1, 1), and toVec3F drops
    // the w.
    EXPECT_EQ(clip.div(clip.w()).toVec3F(), (Vec3F{0.5f, -1.0f, -1.0f}));
}

TEST(Mat4F, SumsColumnsInOrderWithFloatRounding)
{
    // (1e8 + 1) rounds back to 1e8 in float, so the ordered sum gives 0; any other order gives 1.
    const Mat4F m = Mat4F::fromColumnMajorArgs(1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(m.times(Vec4F{1, 1, 1, 1}).x(), 0.0f);
}

TEST(Vec, ArithmeticAndLengths)
{
    // A 3-4-5 triangle, exact in float.
    EXPECT_EQ((Vec2F{3, 4}.norm()), 5.0f);
    EXPECT_EQ(Vec2F::dist(Vec2F{1, 1}, Vec2F{4, 5}), 5.0f);
    EXPECT_EQ((Vec2F{1, 2}.plus(Vec2F{0.5f, -1})), (Vec2F{1.5f, 1}));
    EXPECT_EQ((Vec2F{1, 2}.minus(Vec2F{0.5f, -1})), (Vec2F{0.5f, 3}));
    EXPECT_EQ((Vec3F{1, 2, 3}.minus(Vec3F{1, 1, 1})), (Vec3F{0, 1, 2}));
    EXPECT_EQ((Vec4F{1, 2, 3, 4}.plus(Vec4F{1, 1, 1, 1})), (Vec4F{2, 3, 4, 5}));
    EXPECT_EQ((Vec4F{1, 2, 3, 4}.times(0.5f)), (Vec4F{0.5f, 1, 1.5f, 2}));
    EXPECT_EQ((Vec4F{1, 2, 3, 4}.toVec3F()), (Vec3F{1, 2, 3}));
    EXPECT_EQ(Vec2F::ZERO, (Vec2F{0, 0}));
    EXPECT_EQ(Vec3F::ZERO, (Vec3F{0, 0, 0}));

    // A zero divisor: 1 and -1 give signed infinities, and 0 gives NaN.
    const Vec4F divided = Vec4F{1, -1, 0, 2}.div(0.0f);
    EXPECT_EQ(divided.x(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(divided.y(), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(divided.z()));
}

TEST(Vec, WideningAndNarrowing)
{
    // The widened 0.1f keeps the float's rounding error, so it is compared with the widened float,
    // not with the double 0.1.
    EXPECT_EQ((Vec2F{0.1f, 2}.toVec2D()), (math::Vec2D{static_cast<double>(0.1f), 2.0}));
    EXPECT_EQ((Vec3F{0.1f, 2, 3}.toVec3D()).x(), static_cast<double>(0.1f));
    const math::Vec3D precise{0.1, 1e300, -2.5};
    EXPECT_EQ(precise.toVec3F(), (Vec3F{0.1f, std::numeric_limits<float>::infinity(), -2.5f}));
    EXPECT_EQ(precise[2], -2.5);
}

TEST(Vec, EqualityHashAndText)
{
    EXPECT_EQ((Vec2F{1, 2}.toString()), "Vec2F(a=[1.0, 2.0])");
    // The shortest text: 0.1f prints as 0.1, the sign of -0.0 survives, and 1e7 is written with an
    // exponent as 1.0E7.
    EXPECT_EQ((Vec3F{0.1f, -0.0f, 1e7f}.toString()), "Vec3F(a=[0.1, -0.0, 1.0E7])");
    EXPECT_EQ((Vec4F{1, 2, 3, 4}.toString()), "Vec4F(a=[1.0, 2.0, 3.0, 4.0])");
    EXPECT_EQ(Mat4F::IDENTITY.toString(),
              "Mat4F(a=[1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0])");

    // Values built apart with the same components are equal and hash alike: 1, then 31 h + bits.
    EXPECT_EQ((Vec2F{1, 2}.hashCode()), -260045887);
    // Float == would call these equal, but the bit comparison does not.
    EXPECT_NE((Vec2F{0.0f, 1}), (Vec2F{-0.0f, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Float == would call NaN unequal to itself, but identical bits compare equal.
    EXPECT_EQ((Vec2F{nan, 1}), (Vec2F{nan, 1}));
    // The identity is symmetric, so building it row by row gives the same storage, and the set
    // keeps one entry.
    std::unordered_set<Mat4F> matrices{Mat4F::IDENTITY,
                                       Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)};
    EXPECT_EQ(matrices.size(), 1u);
}

} // namespace
