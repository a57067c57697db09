// Image gradients of the edge refinement: Sobel or Scharr derivatives, optionally with their lengths
// normalised by percentiles, sampled bilinearly or at the nearest pixel.
#include "edges/detail/Gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "wn/math/BilinearInterpolation.h"

namespace edges::detail {

namespace {

// Maps gradient lengths from [0.99 * 10th percentile, 99.5th percentile] onto [0, 1], directions kept.
void normaliseLengths(cv::Mat_<cv::Vec2f>& gradient)
{
    cv::Mat_<float> magnitude;
    std::vector<cv::Mat_<float>> channels;
    cv::split(gradient, channels);
    cv::magnitude(channels[0], channels[1], magnitude);
    const std::size_t n = magnitude.total();
    // An empty gradient has no percentiles and is left as it is.
    if (n == 0) {
        return;
    }
    // The percentiles are taken on a copy because nth_element reorders it. The second call still
    // works on the partly ordered copy, since nth_element accepts any order. For n = 1000 the
    // ranks are 100 and 995.
    std::vector<float> sorted(magnitude.begin(), magnitude.end());
    const auto rankValue = [&sorted](std::size_t rank) {
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(rank), sorted.end());
        return sorted[rank];
    };
    const float lo = rankValue(std::size_t(0.1 * double(n)));
    const float hi = rankValue(std::size_t(0.995 * double(n)));
    // When even the 99.5th-percentile length is near zero, the gradient is almost flat everywhere,
    // so it is left unscaled rather than divided by almost nothing.
    if (std::abs(hi) < 1e-5f) {
        return;
    }
    const float low = 0.99f * lo;
    // When the two percentiles nearly coincide, for example on a uniform ramp, the range would be
    // about zero. All lengths are then just divided by hi, which brings them near 1.
    if (std::abs(hi - low) < 1e-5f) {
        gradient *= 1.0f / hi;
        return;
    }
    const float range = hi - low;
    for (int y = 0; y < gradient.rows; ++y) {
        cv::Vec2f* g = gradient[y];
        const float* m = magnitude[y];
        for (int x = 0; x < gradient.cols; ++x) {
            // Below low a vector becomes zero, and above hi it becomes a unit vector. Between them
            // its length becomes (m - low) / range: with lo 1 (so low 0.99), hi 10 and m 5, that
            // is 4.01 / 9.01, about 0.45.
            if (m[x] <= low) {
                g[x] = cv::Vec2f(0.0f, 0.0f);
            } else if (m[x] > hi) {
                g[x] /= m[x];
            } else {
                g[x] *= (m[x] - low) / (m[x] * range);
            }
        }
    }
}

} // namespace

Gradient::Gradient(cv::Mat const& image, bool normalise, InterpolationMethod interpolation, DerivationMethod derivation)
    : interpolation(interpolation)
{
    // Only single-channel float images are accepted, and ddepth -1 keeps the derivatives in that
    // float type.
    CV_Assert(image.type() == CV_32FC1);
    cv::Mat dx;
    cv::Mat dy;
    if (derivation == DerivationMethod::SCHARR) {
        cv::Scharr(image, dx, -1, 1, 0, 1.0, 0.0, cv::BORDER_REFLECT_101);
        cv::Scharr(image, dy, -1, 0, 1, 1.0, 0.0, cv::BORDER_REFLECT_101);
        // The division makes a ramp rising by one per pixel give a derivative of 1. Scharr answers
        // such a ramp with (3 + 10 + 3) · 2 = 32, and the 3x3 Sobel with (1 + 2 + 1) · 2 = 8.
        dx *= 1.0 / 32.0;
        dy *= 1.0 / 32.0;
    } else {
        cv::Sobel(image, dx, -1, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
        cv::Sobel(image, dy, -1, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
        dx *= 1.0 / 8.0;
        dy *= 1.0 / 8.0;
    }
    cv::Mat merged;
    cv::merge(std::vector<cv::Mat>{dx, dy}, merged);
    gradient = merged;
    if (normalise) {
        normaliseLengths(gradient);
    }
}

glm::vec2 Gradient::sample(glm::vec2 const& s) const
{
    return sampleGradient(gradient, interpolation, s);
}

glm::vec2 sampleGradient(cv::Mat_<cv::Vec2f> const& field, Gradient::InterpolationMethod interpolation,
                         glm::vec2 const& s)
{
    // s is in sample coordinates, with pixel centres at whole numbers. Nearest sampling rounds and
    // reads field(row, column) without a bounds check, so callers such as gradientAt keep s inside
    // [0, cols - 1) × [0, rows - 1).
    switch (interpolation) {
    case Gradient::InterpolationMethod::BILINEAR:
        return wn::math::makeBilinearInterpolation(field, s);
    case Gradient::InterpolationMethod::NEAREST: {
        const cv::Vec2f& g = field(int(std::round(s.y)), int(std::round(s.x)));
        return {g[0], g[1]};
    }
    }
    // Reached only for an interpolation value outside the enumeration.
    return {0.0f, 0.0f};
}

GradientLevels buildGradientLvls(cv::Mat const& image)
{
    cv::Mat blur5;
    cv::Mat blurred;
    // With sigma 0, OpenCV derives the sigmas from the kernel sizes. The first level is the
    // gradient of the unblurred image; the second is that of the image blurred 5x5 and then 11x11.
    // Both are normalised and sampled bilinearly.
    cv::GaussianBlur(image, blur5, cv::Size(5, 5), 0.0, 0.0, cv::BORDER_REFLECT_101);
    cv::GaussianBlur(blur5, blurred, cv::Size(11, 11), 0.0, 0.0, cv::BORDER_REFLECT_101);
    return {Gradient(image, true, Gradient::InterpolationMethod::BILINEAR, Gradient::DerivationMethod::SOBEL),
            Gradient(blurred, true, Gradient::InterpolationMethod::BILINEAR, Gradient::DerivationMethod::SOBEL)};
}

Mask2D::Mask2D(cv::Mat const& mask)
{
    // An empty mask is allowed and excludes nothing; a non-empty one must be 8-bit single-channel.
    CV_Assert(mask.empty() || mask.type() == CV_8UC1);
    if (!mask.empty()) {
        this->mask = mask;
    }
}

bool Mask2D::excludes(glm::vec2 const& q) const
{
    if (mask.empty()) {
        return false;
    }
    // q is rounded to the nearest pixel. Positions off the mask are not excluded, and any non-zero
    // mask pixel excludes.
    const float x = std::round(q.x);
    const float y = std::round(q.y);
    if (!(x >= 0.0f && y >= 0.0f && x < float(mask.cols) && y < float(mask.rows))) {
        return false;
    }
    return mask(int(y), int(x)) != 0;
}

} // namespace edges::detail
