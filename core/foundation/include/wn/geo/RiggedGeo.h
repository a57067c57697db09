// A geometry whose points follow a hierarchy of bones by linear blend skinning. The posed geometry
// is computed lazily in single precision; single points for solvers are posed in double precision.
// A geometry without bones behaves as a plain geometry.
#pragma once

#include "wn/geo/Bones.h"
#include "wn/geo/Geo.h"
#include "wn/geo/GeoNode.h"
#include "wn/geo/Skinning.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wn::geo {

// Index arguments are used without range tests: callers keep bone indices below bonesCount() and
// flat point indices below the geometry's point count.
//
// Concurrency: transformed(), recalculateGlobalTransforms() and doReacalculateGeo() write caches
// behind a const interface, so no other thread may use the object while one of them may run.
// calculateGlobalTransforms(), transformedPoint(), bonesForest(), bonesCount(), boneExists(),
// boneIdx() and getAffectedBones() only read and may run concurrently with each other.
class RiggedGeo {
public:
    // Takes over the geometry. The local transforms are padded with identities or cut to one per
    // bone. With `posedInput`, the geometry is taken as posed by the local transforms and brought
    // back to the bind pose first.
    RiggedGeo(Geo geo, std::vector<Bone> bones, const GeoNode& nodeTree, std::vector<glm::mat4> localTransforms,
              bool posedInput);

    std::size_t bonesCount() const { return bones_.size(); }
    bool boneExists(const std::string& name) const { return boneIndexByName_.count(name) != 0; }
    // The first bone of that name; throws std::out_of_range for a name that no bone has.
    std::uint64_t boneIdx(const std::string& name) const { return boneIndexByName_.at(name); }

    // Stores the bone's local transform and marks the pose stale, unless all sixteen elements equal
    // the stored ones (a NaN element never counts as equal).
    void setLocalTransform(std::uint64_t boneIdx, const glm::mat4& transform);

    // The posed geometry, recomputed first when a local transform changed.
    const Geo& transformed() const;
    const std::vector<BonesTree>& bonesForest() const { return bonesForest_; }

    // Point i posed by the given double globals (of a calculateGlobalTransforms result), each
    // component rounded to float precision. Without bones, the stored point.
    glm::dvec3 transformedPoint(std::uint64_t pointIdx, const std::vector<glm::dmat4>& globals) const;
    // Global transforms for the given local transforms, in double; changes nothing here.
    BoneTransforms<double> calculateGlobalTransforms(const std::vector<glm::dmat4>& localTransforms) const;
    // Refreshes the pose cache from the stored local transforms.
    void recalculateGlobalTransforms() const;
    // Poses every point and normal from the bind copy; with `inverse`, by the inverse skinning
    // matrices. Leaves the stale flag alone.
    void doReacalculateGeo(bool inverse) const;
    // Merges non-bone chains and drops non-bone leaves of the node tree; the forest is kept.
    void optimizeNodesTree();

    // True while the posed geometry does not reflect the local transforms.
    bool stale() const { return stale_; }
    const std::vector<Bone>& bones() const { return bones_; }
    const std::vector<glm::mat4>& localTransforms() const { return localTransforms_; }
    const GeoNode& nodeTree() const { return nodeTree_; }
    const BoneTransforms<float>& poseCache() const { return poseCache_; }
    const detail::Untransformed& bindCopy() const { return bindCopy_; }

private:
    mutable Geo geometry_;
    mutable BoneTransforms<float> poseCache_;
    mutable bool stale_;
    detail::Untransformed bindCopy_;
    std::vector<glm::mat4> localTransforms_;
    std::vector<Bone> bones_;
    BoneIndexByName boneIndexByName_;
    GeoNode nodeTree_;
    std::vector<BonesTree> bonesForest_;
};

} // namespace wn::geo
