// Bone forest construction and node-tree pruning.
#include "wn/geo/Bones.h"

namespace wn::geo {
namespace {

bool isBone(const BoneIndexByName& bones, const GeoNode& node)
{
    return bones.count(node.name()) != 0;
}

// Nodes that are not bones are skipped but still searched, so a bone below them becomes a child of
// the nearest bone above, or a new root in `out`.
void buildForest(const BoneIndexByName& bones, const GeoNode& node, std::vector<BonesTree>& out)
{
    const auto bone = bones.find(node.name());
    if (bone == bones.end()) {
        for (std::size_t i = 0; i < node.childrenCount(); ++i)
            buildForest(bones, node.child(i), out);
        return;
    }
    BonesTree tree(bone->second);
    std::vector<BonesTree> children;
    // Children are gathered before they are added, since addChild stores a shared copy of each
    // tree as it is at that time.
    for (std::size_t i = 0; i < node.childrenCount(); ++i)
        buildForest(bones, node.child(i), children);
    for (const BonesTree& child : children)
        tree.addChild(child);
    out.push_back(std::move(tree));
}

} // namespace

void BonesTree::addChild(const BonesTree& tree)
{
    children_.push_back(std::make_shared<const BonesTree>(tree));
}

std::vector<BonesTree> buildBonesForest(const BoneIndexByName& bones, const GeoNode& root)
{
    std::vector<BonesTree> forest;
    buildForest(bones, root, forest);
    return forest;
}

namespace detail {

// Along a chain of single children, a non-bone node whose only child is also not a bone absorbs
// it: the name stays, the transforms multiply as current times child, and the grandchildren move
// up. The merged node is examined again, so A, B, C without bones, each an only child, collapse
// into one node.
void collapseNonBoneNodes(const BoneIndexByName& bones, GeoNode& node)
{
    GeoNode* current = &node;
    while (current->childrenCount() == 1) {
        GeoNode& child = current->child(0);
        if (!isBone(bones, *current) && !isBone(bones, child)) {
            GeoNode merged(current->name(), current->transform() * child.transform());
            for (std::size_t i = 0; i < child.childrenCount(); ++i)
                merged.addChild(child.child(i));
            current->swap(merged);
            collapseNonBoneNodes(bones, *current);
            return;
        }
        // A bone at either end stops merging at this link; the walk goes on down the chain.
        current = &child;
    }
    for (std::size_t i = 0; i < current->childrenCount(); ++i)
        collapseNonBoneNodes(bones, current->child(i));
}

// One pass: leaves that are not bones are dropped, but a non-bone node left childless by the pass
// stays.
void removeNonBoneLeaves(const BoneIndexByName& bones, GeoNode& node)
{
    GeoNode pruned(node.name(), node.transform());
    for (std::size_t i = 0; i < node.childrenCount(); ++i) {
        GeoNode& child = node.child(i);
        if (child.childrenCount() == 0 && !isBone(bones, child))
            continue;
        // The child is pruned before it is added, so the pruned version is what goes into
        // `pruned`.
        removeNonBoneLeaves(bones, child);
        pruned.addChild(child);
    }
    // The rebuilt node takes the place of the old content through swap.
    node.swap(pruned);
}

} // namespace detail
} // namespace wn::geo
