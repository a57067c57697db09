// Bilinear sampling of two-channel float fields (optical flow, image gradients).
#pragma once

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

namespace wn::math {

// The field sampled at p = (x, y). A neighbour is read only when its weight is not zero, so
// integral coordinates on the last row or column are valid; p must otherwise lie inside.
glm::vec2 makeBilinearInterpolation(cv::Mat_<cv::Vec2f> const& field, glm::vec2 const& p);

} // namespace wn::math
