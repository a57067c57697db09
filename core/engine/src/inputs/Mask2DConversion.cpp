// The host's frame masks converted for the tracking pipeline.
#include "wn/detail/Mask2DConversion.h"

namespace wn::detail {

bool loadFloatMask2D(Mask2DInputI const& input, int frame, cv::Mat_<float>& mask, bool& inverted)
{
    std::optional<LoadedMask> loaded = input.load2DMaskAt(frame);
    if (!loaded) {
        return false;
    }
    loaded->mask.convertTo(mask, CV_32F);
    inverted = loaded->inverted;
    return true;
}

} // namespace wn::detail
