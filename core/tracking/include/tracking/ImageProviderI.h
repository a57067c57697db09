// The source of frames for image-based corner tracking.
#pragma once

#include <opencv2/core/mat.hpp>

#include "tracking/FrameRange.h"
#include "wn/math/ImagePreprocessing.h"

namespace tracking {

class ImageProviderI {
public:
    virtual ~ImageProviderI() = default;

    // How a frame becomes the gray detection image.
    virtual wn::math::ImageInputMode imageInputMode() const = 0;
    // A one-channel float frame. Providers of the grayscale mode must override it: the default throws
    // wn::exceptions::NotImplementedException.
    virtual bool loadGrayscaleImageAt(frame_t frame, cv::Mat_<float>& out);
    // A three-channel float frame; false when the frame cannot be delivered.
    virtual bool loadRGBImageAt(frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) = 0;
    virtual frame_t firstFrame() const = 0;
    virtual frame_t lastFrame() const = 0;
};

} // namespace tracking
