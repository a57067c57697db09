// FBX export of a geometry.
#include "corvane/wn/GeoExport.h"

#include "corvane/wn/CVectors.h"
#include "corvane/wn/Errors.h"

namespace corvane::wn {

// Without an animation the plain writer is called. With one, the keyframe and matrix vectors live
// on a scratch lifetime that frees them after the call. In both cases the core's answer is checked
// first and then converted by toBoolean.
bool writeGeoAsFbx(const Geo& geo, const path::Path& path, const std::optional<TrackAnimation>& animation)
{
    if (!animation) {
        return toBoolean(toCorvaneCException(wn_utils_writeGeoAsFbx(geo.toImplPointer(), path.text().c_str())));
    }
    // The vectors live only for the one call.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& scratch) {
        // keyframes[i] is meant to pair with modelMats[i]. The two vectors are built
        // independently, and their lengths are not compared here.
        const wn_vector_wn_frame_t* frames = toVectorWnFramePointer(animation->keyframes, scratch);
        const wn_vector_wn_mat4x4* matrices = toVectorWnMat4Pointer(animation->modelMats, scratch);
        return toBoolean(toCorvaneCException(
            wn_utils_writeGeoAsFbxWithAnimations(geo.toImplPointer(), frames, matrices, path.text().c_str())));
    });
}

} // namespace corvane::wn
