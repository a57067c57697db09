// The host's frames for the tracking pipeline.
#include "wn/detail/ImageProviderWrapper.h"

namespace wn::detail {

bool ImageProviderWrapper::loadRGBImageAt(::tracking::frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out)
{
    std::optional<cv::Mat_<cv::Vec3f>> image = input.loadLinearRgbImageAt(frame);
    if (!image) {
        return false;
    }
    out = std::move(*image);
    return true;
}

} // namespace wn::detail
