// Turns input frames (linear RGB, sRGB or gray floats in [0, 1]) into the 8-bit gray image on which
// corners are detected and followed: colour conversion, a difference-of-Gaussians contrast boost,
// clamping and contrast-limited adaptive histogram equalisation.
#pragma once

#include <opencv2/core/mat.hpp>

#include <array>

namespace wn::math {

enum class ImageInputMode : int {
    LINEAR_RGB = 0, // three float channels, linear light
    SRGB = 1, // three float channels, sRGB-encoded
    GRAYSCALE = 2, // one float channel
};

// Luminance weights of linear RGB (channels R, G, B).
inline constexpr std::array<float, 3> RGB_TO_GRAY_COEFFS = {0.212656f, 0.715158f, 0.072186f};

// The detection image of a frame; empty for an unknown mode. Safe on any thread; runs its
// equalisation on the default pool.
cv::Mat_<uchar> preprocessInputImageForPrecalc(cv::Mat const& image, ImageInputMode mode);

// Per-channel sRGB decoding. `out` may be `in`.
void sRgbToLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<cv::Vec3f>& out);

// Luminance of linear RGB with RGB_TO_GRAY_COEFFS.
void rgbToGrayLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<float>& out);

// out = base + gain · (b1 - b2): b1 a 5x5 Gaussian blur of `in`, b2 an 11x11 blur of b1, and base a
// 3x3 blur of `in` when `blurFirst`, else `in`.
void enhanceContrastWithDog(cv::Mat_<float> const& in, cv::Mat_<float>& out, float gain, bool blurFirst);

// Clamps every value to [0, 1]; NaN stays NaN.
void truncate(cv::Mat_<float> const& in, cv::Mat_<float>& out);

// Contrast-limited adaptive histogram equalisation over tiles of nominally tileWidth x tileHeight
// pixels with `bins` bins and the clip limit given relative to a uniform histogram. Images with
// fewer than 32 rows or columns are passed through: `out` then shares `in`'s pixels. Values outside
// [0, 1] count as the nearer end. Requires tile sizes >= 1 and 2 <= bins <= 65536.
void equalizeHistWithClahe(cv::Mat_<float> const& in, cv::Mat_<float>& out, double clipLimit, int tileWidth,
                           int tileHeight, int bins);

// True when any channel value is above 1 or below 0 (NaN is neither).
bool containsAbnormalValues(cv::Mat_<cv::Vec3f> const& image);

} // namespace wn::math
