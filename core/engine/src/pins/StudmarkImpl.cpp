// The pin tool's per-keyframe cameras.
#include "wn/detail/StudmarkImpl.h"

#include "wn/Exceptions.h"

namespace wn::detail {

// Only keyframes may hold a projection; any other frame raises an invalid-arguments error before
// anything is stored.
void StudmarkImpl::updateProjectionMat(int frame, glm::mat4 const& projection)
{
    if (!isKeyAt(frame)) {
        exceptions::detail::throwInvalidArguments("updateProjectionMat", 222, "isKeyAt(frame)");
    }
    projectionMats[frame] = projection;
}

// Image sizes follow the same keyframe-only rule as projections.
void StudmarkImpl::updateImageSize(int frame, ImageSize const& size)
{
    if (!isKeyAt(frame)) {
        exceptions::detail::throwInvalidArguments("updateImageSize", 239, "isKeyAt(frame)");
    }
    imageSizes[frame] = size;
}

} // namespace wn::detail
