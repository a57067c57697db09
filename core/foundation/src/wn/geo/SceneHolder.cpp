// The scene holder's lazily placed geometry.
#include "wn/geo/SceneHolder.h"

#include "wn/geo/Transforms.h"

#include <utility>

namespace wn::geo {

SceneHolder::SceneHolder(RiggedGeo riggedGeo, const glm::mat4& initialGlobalTransform)
    : riggedGeo_(std::move(riggedGeo)), initialGlobalTransform_(initialGlobalTransform)
{}

void SceneHolder::setBoneTransformation(std::uint64_t boneIdx, const glm::mat4& transform)
{
    riggedGeo_.setLocalTransform(boneIdx, transform);
    // The OR keeps a pending rebuild: a transform that changes nothing must not clear a flag an
    // earlier call set.
    cacheStale_ = cacheStale_ || riggedGeo_.stale();
}

const Geo& SceneHolder::transformedGeo() const
{
    // Copies the posed geometry before applying the initial global transform, so the rigged
    // geometry itself is never moved out of its own frame.
    if (cacheStale_) {
        placedGeo_ = riggedGeo_.transformed();
        transformInPlace(placedGeo_, initialGlobalTransform_);
        cacheStale_ = false;
    }
    return placedGeo_;
}

} // namespace wn::geo
