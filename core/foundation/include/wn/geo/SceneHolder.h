// A rigged geometry placed in the scene by an initial global transform, with a cache of its posed,
// placed geometry. Bone transforms are set per frame; nothing is recalculated eagerly.
#pragma once

#include "wn/geo/Geo.h"
#include "wn/geo/RiggedGeo.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>

namespace wn::geo {

class SceneHolder {
public:
    // The placed geometry is computed on the first transformedGeo().
    SceneHolder(RiggedGeo riggedGeo, const glm::mat4& initialGlobalTransform);

    // Sets the bone's local transform; the cache goes stale when the rigged geometry did.
    void setBoneTransformation(std::uint64_t boneIdx, const glm::mat4& transform);
    const glm::mat4& getInitialGlobalTransform() const { return initialGlobalTransform_; }
    const RiggedGeo& riggedGeo() const { return riggedGeo_; }
    // The posed geometry moved by the initial global transform; valid until the next change.
    const Geo& transformedGeo() const;
    std::size_t getBonesCount() const { return riggedGeo_.bonesCount(); }

private:
    RiggedGeo riggedGeo_;
    mutable Geo placedGeo_;
    mutable bool cacheStale_ = true;
    glm::mat4 initialGlobalTransform_;
};

} // namespace wn::geo
