// The host's 8-bit frame masks as the float masks the tracking pipeline reads, shared by every
// product tracker's provider.
#pragma once

#include <opencv2/core/mat.hpp>

#include "wn/Mask2DInputI.h"

namespace wn::detail {

// False, with both outputs untouched, when the frame has no mask; otherwise the mask as floats of the
// same values and its inversion flag.
bool loadFloatMask2D(Mask2DInputI const& input, int frame, cv::Mat_<float>& mask, bool& inverted);

} // namespace wn::detail
