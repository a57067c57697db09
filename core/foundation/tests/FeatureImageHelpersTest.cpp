/*
 * Tests bilinear interpolation over a two-channel float image and two helpers on an 8-bit mask:
 * one tells whether a fractional point lies inside the image on a zero pixel, the other draws a
 * filled disc there. Halves round up in every case shown.
 */
#include "wn/math/BilinearInterpolation.h"
#include "wn/math/FeatureMask.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

namespace wn::math {
namespace {

// A 4x5 linear field F(row, col) = (2·col + 3·row, col - row) inside a border of NaN, so that any
// read outside the field shows up in the result.
class LinearField : public ::testing::Test {
protected:
    // The 6x7 padding around the 5x4 view at (1,1) leaves one NaN pixel on every side, and the
    // view shares its memory. NaN times a zero weight is still NaN, so even a zero-weighted read
    // past the field shows.
    LinearField() : padded(6, 7, cv::Vec2f(NAN, NAN))
    {
        field = padded(cv::Rect(1, 1, 5, 4));
        for (int row = 0; row < field.rows; ++row) {
            for (int col = 0; col < field.cols; ++col) {
                field(row, col) = cv::Vec2f(2.0f * col + 3.0f * row, float(col - row));
            }
        }
    }

    // Here x is the column and y the row, so (1.25, 2.5) gives (10, -1.25).
    static glm::vec2 exact(glm::vec2 p) { return {2.0f * p.x + 3.0f * p.y, p.x - p.y}; }

    cv::Mat_<cv::Vec2f> padded;
    cv::Mat_<cv::Vec2f> field;
};

TEST_F(LinearField, ReproducesALinearFieldExactly)
{
    for (glm::vec2 p : {glm::vec2(1.25f, 2.5f), glm::vec2(0.0f, 0.0f), glm::vec2(3.5f, 0.75f), glm::vec2(2.0f, 1.5f)}) {
        const glm::vec2 v = makeBilinearInterpolation(field, p);
        EXPECT_FLOAT_EQ(v.x, exact(p).x) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(v.y, exact(p).y) << p.x << "," << p.y;
    }
}

// Column 4 and row 3 are the last ones, so reading column 5 or row 4 would pull in NaN.
TEST_F(LinearField, IntegralCoordinatesOnTheLastRowAndColumnReadNoNeighbour)
{
    for (glm::vec2 p : {glm::vec2(4.0f, 3.0f), glm::vec2(4.0f, 1.5f), glm::vec2(2.5f, 3.0f)}) {
        const glm::vec2 v = makeBilinearInterpolation(field, p);
        EXPECT_FLOAT_EQ(v.x, exact(p).x) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(v.y, exact(p).y) << p.x << "," << p.y;
    }
}

TEST(CheckNms, InsideTheImageAndFreeAtTheRoundedPixel)
{
    cv::Mat mask(10, 20, CV_8UC1, cv::Scalar(0));
    mask.at<uchar>(9, 19) = 255;
    mask.at<uchar>(3, 4) = 255;
    struct Case {
        float row, col;
        bool free;
    };
    // (2.5, 3.5) rounds to the set pixel (3, 4), while (2.49, 3.5) rounds to the free (2, 4). Row
    // 9.01 and column 19.5 are refused even though they lie near the edge.
    for (Case c : {Case{-0.2f, 5.0f, false}, Case{5.0f, -0.01f, false}, Case{9.0f, 19.0f, false},
                   Case{9.01f, 5.0f, false}, Case{5.0f, 19.5f, false}, Case{NAN, 5.0f, false}, Case{5.0f, NAN, false},
                   Case{2.5f, 3.5f, false}, Case{2.49f, 3.5f, true}, Case{8.6f, 18.4f, true}, Case{0.0f, 0.0f, true}}) {
        EXPECT_EQ(checkNms(mask, c.row, c.col), c.free) << c.row << "," << c.col;
    }
}

TEST(PutPoint, DrawsAFilledDiscAtTheRoundedCentre)
{
    cv::Mat mask(20, 20, CV_8UC1, cv::Scalar(0));
    putPoint(mask, 9.5f, 4.5f, 3); // centre row 10, column 5
    EXPECT_EQ(mask.at<uchar>(10, 5), 255);
    EXPECT_EQ(mask.at<uchar>(13, 5), 255);
    EXPECT_EQ(mask.at<uchar>(10, 2), 255);
    EXPECT_EQ(mask.at<uchar>(14, 5), 0);
    EXPECT_EQ(mask.at<uchar>(10, 9), 0);
    // At about 4.24 from the centre this corner is outside radius 3, which shows a disc rather
    // than a square.
    EXPECT_EQ(mask.at<uchar>(13, 8), 0) << "corner of the bounding square";
    EXPECT_FALSE(checkNms(mask, 11.0f, 6.0f));
    EXPECT_TRUE(checkNms(mask, 2.0f, 15.0f));
}

} // namespace
} // namespace wn::math
