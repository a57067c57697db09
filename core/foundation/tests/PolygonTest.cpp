/*
 * Tests the 2D winding and containment helpers and the triangle normal. isBackFace takes
 * counter-clockwise order (y up) as front. Collinear, coincident and empty input count as back. A
 * NaN coordinate is expected to report front. isInside accepts both windings, counts edges and
 * corners as inside, and treats an empty polygon as containing every point.
 */
#include "wn/math/Polygon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wn::math {
namespace {

TEST(IsBackFace, TriangleWinding)
{
    EXPECT_FALSE(isBackFace(glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0, 1)));
    EXPECT_TRUE(isBackFace(glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(1, 0)));
    // Zero area counts as a back face.
    EXPECT_TRUE(isBackFace(glm::vec2(0, 0), glm::vec2(1, 1), glm::vec2(2, 2))) << "collinear";
    EXPECT_TRUE(isBackFace(glm::vec2(3, 3), glm::vec2(3, 3), glm::vec2(3, 3)));
    // With NaN the area test cannot hold, and the expected result is front.
    EXPECT_FALSE(isBackFace(glm::vec2(NAN, 0), glm::vec2(1, 0), glm::vec2(0, 1)));
}

TEST(IsBackFace, PolygonWinding)
{
    const std::vector<glm::vec2> counterClockwise = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    EXPECT_FALSE(isBackFace(counterClockwise));
    EXPECT_TRUE(isBackFace(std::vector<glm::vec2>(counterClockwise.rbegin(), counterClockwise.rend())));
    EXPECT_TRUE(isBackFace(std::vector<glm::vec2>{}));
    EXPECT_TRUE(isBackFace(std::vector<glm::vec2>{{0, 0}, {1, 1}, {2, 2}}));
    // Agrees with the triangle test.
    EXPECT_FALSE(isBackFace(std::vector<glm::vec2>{{0, 0}, {1, 0}, {0, 1}}));
}

TEST(IsInside, ConvexPolygonsOfEitherWinding)
{
    const std::vector<glm::vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const std::vector<glm::vec2> reversed(square.rbegin(), square.rend());
    for (auto const& polygon : {square, reversed}) {
        EXPECT_TRUE(isInside({2, 2}, polygon));
        EXPECT_TRUE(isInside({4, 2}, polygon)) << "on an edge";
        EXPECT_TRUE(isInside({0, 0}, polygon)) << "on a corner";
        EXPECT_FALSE(isInside({4.01f, 2}, polygon));
        EXPECT_FALSE(isInside({-1, -1}, polygon));
    }
    // An empty polygon contains any point.
    EXPECT_TRUE(isInside({1000, -3}, {}));
}

TEST(CalcNormal, UnitNormalOfCounterClockwiseTriangle)
{
    // The cross product (3,0,0)×(0,5,0) is (0,0,15), normalised to (0,0,1).
    EXPECT_EQ(calcNormal({0, 0, 0}, {3, 0, 0}, {0, 5, 0}), glm::vec3(0, 0, 1));
    // (1,0,0)×(0,0,-1) gives (0,1,0), already of unit length.
    EXPECT_EQ(calcNormal({0, 0, 0}, {1, 0, 0}, {0, 0, -1}), glm::vec3(0, 1, 0));
}

} // namespace
} // namespace wn::math
