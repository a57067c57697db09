// Where a tracking run gets the 2-D mask of a frame.
#pragma once

#include <opencv2/core/mat.hpp>

#include "tracking/FrameRange.h"

namespace tracking {

class Mask2DInputI {
public:
    virtual ~Mask2DInputI() = default;

    // False when the frame has no mask (outputs untouched). Otherwise `mask` gets one float per image
    // pixel: the non-zero pixels are the usable area, or, with `inverted` set, the zero pixels are.
    virtual bool loadMaskAt(frame_t frame, cv::Mat_<float>& mask, bool& inverted) = 0;
};

} // namespace tracking
