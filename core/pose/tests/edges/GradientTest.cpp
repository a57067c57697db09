// Image gradients: derivative scales, length normalisation, sampling and the two blur levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "edges/detail/Gradient.h"

namespace edges::detail {
namespace {

using Interpolation = Gradient::InterpolationMethod;
using Derivation = Gradient::DerivationMethod;

// Builds a one-channel float image whose value is 0.25 + slopeX·x + slopeY·y, so its exact
// derivative is (slopeX, slopeY) at every pixel; for the 20×30 ramp below the values stay between
// about 0.21 and 0.34.
cv::Mat ramp(int rows, int cols, float slopeX, float slopeY)
{
    cv::Mat_<float> image(rows, cols);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            image(y, x) = 0.25f + slopeX * float(x) + slopeY * float(y);
        }
    }
    return image;
}

// Euclidean length of one gradient vector; the tests compare lengths rather than components
// wherever normalisation may rescale them.
float length(cv::Vec2f const& g)
{
    return std::hypot(g[0], g[1]);
}

// Sobel and Scharr kernels differ in gain, yet both must report the ramp's slope per pixel, so the
// field is in intensity units per pixel whichever method is chosen.
TEST(Gradient, DerivativesAreScaledToPixelUnits)
{
    for (Derivation method : {Derivation::SOBEL, Derivation::SCHARR}) {
        const Gradient gradient(ramp(20, 30, 0.003f, -0.002f), false, Interpolation::BILINEAR, method);
        // The field keeps the image size, which cv::Size gives as (cols, rows).
        ASSERT_EQ(gradient.gradient.size(), cv::Size(30, 20));
        // Only the interior is checked: rows 0 and 19 and columns 0 and 29 see the reflected
        // border, where the differences are not the slope.
        for (int y = 1; y < 19; ++y) {
            for (int x = 1; x < 29; ++x) {
                EXPECT_NEAR(gradient.gradient(y, x)[0], 0.003f, 1e-6f);
                EXPECT_NEAR(gradient.gradient(y, x)[1], -0.002f, 1e-6f);
            }
        }
        // Reflected borders: no derivative across the first column.
        EXPECT_NEAR(gradient.gradient(5, 0)[0], 0.0f, 1e-7f);
    }
}

// With normalisation on, a length of 1e-6 is returned as it is rather than stretched to 1, and a
// constant image yields an all-zero field.
TEST(Gradient, NearlyFlatImageIsLeftUnnormalised)
{
    const Gradient gradient(ramp(20, 20, 1e-6f, 0.0f), true, Interpolation::BILINEAR, Derivation::SOBEL);
    EXPECT_NEAR(gradient.gradient(10, 10)[0], 1e-6f, 1e-8f); // not scaled up to unit length

    const Gradient flat(cv::Mat(10, 10, CV_32F, cv::Scalar(0.5)), true, Interpolation::BILINEAR, Derivation::SOBEL);
    // reshape(1) views the two-channel field as one channel, which countNonZero needs; a NaN would
    // also count as non-zero here.
    EXPECT_EQ(cv::countNonZero(flat.gradient.reshape(1)), 0);
}

TEST(Gradient, UniformLengthsAreScaledToOne)
{
    // Every interior length is 1e-4; the borders (under a tenth of the pixels) are shorter.
    const Gradient gradient(ramp(40, 40, 0.0f, 1e-4f), true, Interpolation::BILINEAR, Derivation::SOBEL);
    // Under the percentile rule of the next test, the 10th-percentile length is 1e-4, so lo =
    // 0.99e-4, hi = 1e-4 and (1e-4 − lo) / (hi − lo) = 1.
    EXPECT_NEAR(gradient.gradient(20, 20)[1], 1.0f, 1e-4f);
    // The ramp has no x slope, so the x component stays 0 after scaling.
    EXPECT_NEAR(gradient.gradient(20, 20)[0], 0.0f, 1e-6f);
}

TEST(Gradient, NormalisationMapsLengthsBetweenPercentilesOntoUnitRange)
{
    cv::Mat_<float> image(30, 40);
    cv::RNG rng(12345);
    rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
    const Gradient raw(image, false, Interpolation::BILINEAR, Derivation::SOBEL);
    const Gradient normalised(image, true, Interpolation::BILINEAR, Derivation::SOBEL);

    std::vector<float> lengths;
    for (auto const& g : raw.gradient) {
        lengths.push_back(length(g));
    }
    std::sort(lengths.begin(), lengths.end());
    // For the 30×40 image's 1200 lengths, lo is 0.99 × lengths[120] and hi is lengths[1194].
    const float lo = 0.99f * lengths[lengths.size() / 10];
    const float hi = lengths[std::size_t(0.995 * double(lengths.size()))];

    int below = 0, above = 0, between = 0;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec2f g = raw.gradient(y, x);
            const cv::Vec2f n = normalised.gradient(y, x);
            const float m = length(g);
            // Lengths at or below lo map to 0, above hi to 1, and between them linearly: a length
            // a quarter of the way from lo to hi becomes 0.25.
            if (m <= lo) {
                ++below;
                EXPECT_EQ(length(n), 0.0f);
            } else if (m > hi) {
                ++above;
                EXPECT_NEAR(length(n), 1.0f, 1e-5f);
            } else {
                ++between;
                EXPECT_NEAR(length(n), (m - lo) / (hi - lo), 1e-5f);
            }
            if (length(n) > 0.0f) { // the direction is kept
                // A zero cross product means n is parallel to g, and the positive dot product that
                // it points the same way, so only the length changes.
                EXPECT_NEAR(n[0] * g[1] - n[1] * g[0], 0.0f, 1e-5f);
                EXPECT_GT(n[0] * g[0] + n[1] * g[1], 0.0f);
            }
        }
    }
    // Each of the three bands must be hit, so every branch above is exercised by the random image.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
    EXPECT_GT(between, 0);
}

TEST(Gradient, SamplesNearestBilinearOrNothing)
{
    // The zero image only supplies a 4×4 field, which is then overwritten with (x, 10y) so that
    // each sample's value shows where it was taken.
    Gradient gradient(cv::Mat(4, 4, CV_32F, cv::Scalar(0.0)), false, Interpolation::BILINEAR, Derivation::SOBEL);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            gradient.gradient(y, x) = cv::Vec2f(float(x), float(10 * y));
        }
    }
    // Positions are (x, y): bilinear interpolation of this linear field returns the position's own
    // x and 10·y, here (1.25, 25).
    const glm::vec2 bilinear = gradient.sample({1.25f, 2.5f});
    EXPECT_FLOAT_EQ(bilinear.x, 1.25f);
    EXPECT_FLOAT_EQ(bilinear.y, 25.0f);

    gradient.interpolation = Interpolation::NEAREST;
    // (1.5, 2.49) rounds to pixel x 2, y 2, whose value is (2, 20).
    const glm::vec2 nearest = gradient.sample({1.5f, 2.49f}); // halves round away from zero
    EXPECT_EQ(nearest, glm::vec2(2.0f, 20.0f));

    // An interpolation value outside the enumeration makes sample return the zero vector.
    gradient.interpolation = static_cast<Interpolation>(7);
    EXPECT_EQ(gradient.sample({1.0f, 1.0f}), glm::vec2(0.0f));
}

TEST(GradientLevels, CoarseLevelReachesFartherFromAnEdgeAndBothAreNormalised)
{
    cv::Mat image(40, 60, CV_32F, cv::Scalar(0.2));
    image.colRange(30, 60).setTo(0.8);
    // Both levels come from the same image, which steps from 0.2 to 0.8 between columns 29 and 30.
    const GradientLevels levels = buildGradientLvls(image);
    ASSERT_EQ(levels.fine.interpolation, Interpolation::BILINEAR);
    ASSERT_EQ(levels.coarse.interpolation, Interpolation::BILINEAR);
    // The step lies between columns 29 and 30; Sobel sees it only next to it.
    EXPECT_EQ(length(levels.fine.gradient(20, 24)), 0.0f);
    // Column 24 is five pixels from the step: the fine level reads zero there, while the coarse
    // level's blur spreads the step that far.
    EXPECT_GT(length(levels.coarse.gradient(20, 24)), 0.0f);
    EXPECT_NEAR(length(levels.fine.gradient(20, 29)), 1.0f, 1e-5f);
    EXPECT_NEAR(length(levels.coarse.gradient(20, 29)), 1.0f, 1e-5f);
    double largest = 0.0;
    // minMaxLoc on the one-channel view bounds every component, not the length, by 1.
    cv::minMaxLoc(levels.coarse.gradient.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 1.0 + 1e-6);
}

// A gradient accepts only one-channel float images, so an 8-bit image throws cv::Exception;
// Mask2D, in turn, throws for a one-channel float matrix.
TEST(Gradient, RefusesImagesOtherThanOneFloatChannel)
{
    EXPECT_THROW(Gradient(cv::Mat(4, 4, CV_8U, cv::Scalar(0)), false, Interpolation::BILINEAR, Derivation::SOBEL),
                 cv::Exception);
    EXPECT_THROW(Mask2D(cv::Mat(4, 4, CV_32F, cv::Scalar(0))), cv::Exception);
}

} // namespace
} // namespace edges::detail
