// The host's frames as the tracking pipeline's image provider.
#pragma once

#include "tracking/ImageProviderI.h"
#include "wn/ImageInputI.h"

namespace wn::detail {

class ImageProviderWrapper : public ::tracking::ImageProviderI {
public:
    // The input must outlive the wrapper.
    explicit ImageProviderWrapper(ImageInputI const& input) : input(input) {}

    // The host's frames are linear RGB.
    math::ImageInputMode imageInputMode() const override { return math::ImageInputMode::LINEAR_RGB; }
    // False, with `out` untouched, when the host cannot deliver the frame.
    bool loadRGBImageAt(::tracking::frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override;
    ::tracking::frame_t firstFrame() const override { return input.firstFrame(); }
    ::tracking::frame_t lastFrame() const override { return input.lastFrame(); }

private:
    ImageInputI const& input;
};

} // namespace wn::detail
