// The quality of a corner: the smaller eigenvalue of the gradient structure tensor over a 6 x 6
// window (Shi-Tomasi), normalised so that 8-bit images give values in [0, 1].
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "wn/math/FeatureInfo.h"

namespace corners {

// The quality at (row y, column x), both rounded half away from zero. Outside the image and near its
// border, pixels are mirrored without repeating the edge pixel, as often as needed to land inside.
// NaN for a coordinate that is not finite; cv::Exception for an empty image.
float calcCornerQuality(cv::Mat_<unsigned char> const& image, float y, float x);

// Overwrites the quality of every feature with calcCornerQuality at its position.
void calcCornerQualities(std::vector<wn::math::FeatureInfo>& features, cv::Mat_<unsigned char> const& image);

} // namespace corners
