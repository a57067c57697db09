// The frames of a tracked clip, supplied by the caller.
#pragma once

#include "wn/utils/Hash.h"

#include <opencv2/core/mat.hpp>

#include <optional>

namespace wn {

class ImageInputI {
public:
    virtual ~ImageInputI() = default;
    virtual std::optional<utils::Hash> imageHash(int frame) const = 0;
    // The clip's frames, both included.
    virtual int firstFrame() const = 0;
    virtual int lastFrame() const = 0;
    // Linear RGB, three 32-bit floats a pixel; empty when the frame has no image.
    virtual std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const = 0;
};

} // namespace wn
