// The tracker inputs as the providers hand them to the tracker engine.
#include "wn/detail/ProviderInputs.h"

namespace wn::detail {

// Returns false and leaves `mask` and `inverted` untouched when the host has no mask for the
// frame. Otherwise it converts the loaded mask to 32-bit float and copies the mask's inversion
// flag.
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

// The rectangle starts at the origin and spans the camera's image size, so 1920 by 1080 gives {0,
// 0, 1920, 1080}.
math::AABBoxI imageFormatOf(TrackerCameraInputI const& camera)
{
    const auto [width, height] = camera.imageSize();
    return {0, 0, int(width), int(height)};
}

// The empty set has static storage so the returned reference outlives the call. When the mask is
// not ignored, the reference aliases `ignoredFaces`, which the caller must keep alive.
geo::FaceIdSet const& ignorableFacesOf(bool ignoreSurfaceMask, geo::FaceIdSet const& ignoredFaces)
{
    static const geo::FaceIdSet none;
    return ignoreSurfaceMask ? none : ignoredFaces;
}

} // namespace wn::detail
