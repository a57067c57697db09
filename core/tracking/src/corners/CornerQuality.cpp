// The Shi-Tomasi measure of single points, equal to OpenCV's minimum-eigenvalue map (block 6,
// aperture 3, mirrored border) at the same pixel.
#include "corners/CornerQuality.h"

#include <cmath>
#include <cstdint>

#include <Eigen/Eigenvalues>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

namespace corners {
namespace {

// (4 · 255)² · 36: the largest squared Sobel response of 8-bit data times the window size.
constexpr double TENSOR_NORM = 37454400.0;
// Coordinates are clamped to this before rounding: any point this far out reflects to some pixel,
// and the conversion to int stays defined.
constexpr double FAR_OUTSIDE = 1e9;
// Points measured by one task of a parallel loop.
constexpr int POINTS_PER_STRIPE = 128;

int roundHalfAway(float value)
{
    const double clamped = std::fmax(-FAR_OUTSIDE, std::fmin(FAR_OUTSIDE, static_cast<double>(value)));
    return static_cast<int>(std::round(clamped));
}

// The index inside [0, n) that mirroring without repeating the edge gives: -k reads k, n - 1 + k
// reads n - 1 - k, repeated for indices further out.
int reflect101(int index, int n)
{
    if (n == 1)
        return 0;
    const std::int64_t period = 2 * static_cast<std::int64_t>(n - 1);
    std::int64_t p = std::abs(static_cast<std::int64_t>(index)) % period;
    if (p >= n)
        p = period - p;
    return static_cast<int>(p);
}

template <class Pixel>
float minEigenvalue(Pixel const& p, int r, int c)
{
    std::int32_t sxx = 0;
    std::int32_t sxy = 0;
    std::int32_t syy = 0;
    for (int i = r - 3; i <= r + 2; ++i) {
        for (int j = c - 3; j <= c + 2; ++j) {
            const std::int32_t gx = (p(i - 1, j + 1) + 2 * p(i, j + 1) + p(i + 1, j + 1)) -
                (p(i - 1, j - 1) + 2 * p(i, j - 1) + p(i + 1, j - 1));
            const std::int32_t gy = (p(i + 1, j - 1) + 2 * p(i + 1, j) + p(i + 1, j + 1)) -
                (p(i - 1, j - 1) + 2 * p(i - 1, j) + p(i - 1, j + 1));
            sxx += gx * gx;
            sxy += gx * gy;
            syy += gy * gy;
        }
    }
    const float a = static_cast<float>(sxx / TENSOR_NORM);
    const float b = static_cast<float>(sxy / TENSOR_NORM);
    const float d = static_cast<float>(syy / TENSOR_NORM);
    Eigen::Matrix2f tensor;
    tensor << a, b, b, d;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2f> solver(tensor, Eigen::EigenvaluesOnly);
    return solver.eigenvalues()(0);
}

} // namespace

float calcCornerQuality(cv::Mat_<unsigned char> const& image, float y, float x)
{
    CV_Assert(!image.empty());
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nanf("");
    const int r = roundHalfAway(y);
    const int c = roundHalfAway(x);
    if (r >= 4 && c >= 4 && r < image.rows - 4 && c < image.cols - 4) {
        return minEigenvalue([&image](int i, int j) { return static_cast<std::int32_t>(image(i, j)); }, r, c);
    }
    return minEigenvalue(
        [&image](int i, int j) {
            return static_cast<std::int32_t>(image(reflect101(i, image.rows), reflect101(j, image.cols)));
        },
        r, c);
}

void calcCornerQualities(std::vector<wn::math::FeatureInfo>& features, cv::Mat_<unsigned char> const& image)
{
    // Thousands of points per frame: measured in parallel bands.
    const int count = static_cast<int>(features.size());
    cv::parallel_for_(
        cv::Range(0, count),
        [&](cv::Range const& band) {
            for (int i = band.start; i < band.end; ++i) {
                wn::math::FeatureInfo& feature = features[static_cast<std::size_t>(i)];
                feature.quality = calcCornerQuality(image, feature.y, feature.x);
            }
        },
        std::ceil(count / static_cast<double>(POINTS_PER_STRIPE)));
}

} // namespace corners
