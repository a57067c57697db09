// Bones of a rigged geometry and their hierarchy: bone records, the bone forest built from a node
// tree, and the pruning of node trees down to what positions the bones.
#pragma once

#include "wn/geo/GeoNode.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wn::geo {

// Bone index by name; bones are matched to nodes of the node tree by name.
using BoneIndexByName = std::map<std::string, std::uint64_t>;

struct Bone {
    std::string name;
    // Per mesh: carries the mesh's points into the bone's space of the bind pose (identity where the
    // bone does not influence the mesh).
    std::vector<glm::mat4> offsetMatrices;
    // Per mesh: (point index within the mesh, weight), in the order given.
    std::vector<std::vector<std::pair<std::uint64_t, float>>> weights;
};

// One node of the bone hierarchy. A tree is never changed once it has been added as a child, so
// trees share their subtrees freely.
class BonesTree {
public:
    explicit BonesTree(std::uint64_t boneIdx) : boneIdx_(boneIdx) {}

    std::uint64_t boneIdx() const { return boneIdx_; }
    std::size_t childrenCount() const { return children_.size(); }
    // i below childrenCount().
    const BonesTree& child(std::size_t i) const { return *children_[i]; }
    // Appends a node with the tree's bone index that shares the tree's children.
    void addChild(const BonesTree& tree);

private:
    std::uint64_t boneIdx_;
    std::vector<std::shared_ptr<const BonesTree>> children_;
};

// The children of a bone are its nearest bone descendants in depth-first order; the roots are the
// bones with no bone above them.
std::vector<BonesTree> buildBonesForest(const BoneIndexByName& bones, const GeoNode& root);

namespace detail {

// Merges chains of single non-bone children into their parent (multiplying the transforms).
void collapseNonBoneNodes(const BoneIndexByName& bones, GeoNode& node);
// Drops non-bone leaves. The test is made before a child's own subtree is pruned, so a non-bone node
// whose children were all dropped stays as a leaf.
void removeNonBoneLeaves(const BoneIndexByName& bones, GeoNode& node);

} // namespace detail
} // namespace wn::geo
