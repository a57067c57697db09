// The suppression mask of the corner detector: an 8-bit one-channel image, 0 where a new feature
// may be placed and 255 near the features already placed.
#pragma once

#include <opencv2/core/mat.hpp>

namespace wn::math {

// Whether a feature may be placed at (row, col): false outside the image (or NaN), otherwise true
// when the mask is 0 at the point rounded half away from zero.
bool checkNms(cv::Mat const& mask, float row, float col);

// Marks a placed feature: a filled 8-connected disc of 255 with the given radius.
void putPoint(cv::Mat& mask, float row, float col, int radius);

} // namespace wn::math
