// Descendant lists of a bone forest and the bones' transforms relative to their ancestors.
#include "rg/detail/SavedTransforms.h"

#include <glm/matrix.hpp>

namespace rg::detail {
namespace {

// Depth-first walk in which path holds the ancestors of the current bone, and the bone is appended
// to each of their lists. Example: for a chain 0 → 1 → 2, descendants[0] = {1, 2} and
// descendants[1] = {2}. path is restored on return, so it is empty again between trees.
void collectDescendants(const wn::geo::BonesTree& tree, std::vector<std::size_t>& path,
                        std::vector<std::vector<std::size_t>>& descendants)
{
    const std::size_t bone = tree.boneIdx();
    for (std::size_t ancestor : path)
        descendants[ancestor].push_back(bone);
    path.push_back(bone);
    for (std::size_t c = 0; c < tree.childrenCount(); ++c)
        collectDescendants(tree.child(c), path, descendants);
    path.pop_back();
}

} // namespace

std::vector<std::vector<std::size_t>> buildDescendants(const std::vector<wn::geo::BonesTree>& bonesForest,
                                                       std::size_t bonesCount)
{
    // Sized by bonesCount, so every bone index in the forest must be below it.
    std::vector<std::vector<std::size_t>> descendants(bonesCount);
    std::vector<std::size_t> path;
    for (const wn::geo::BonesTree& tree : bonesForest)
        collectDescendants(tree, path, descendants);
    return descendants;
}

std::vector<std::vector<SavedTransform>> buildSavedTransforms(const std::vector<wn::geo::BonesTree>& bonesForest,
                                                              const std::vector<glm::dmat4>& globals)
{
    const std::vector<std::vector<std::size_t>> descendants = buildDescendants(bonesForest, globals.size());
    std::vector<std::vector<SavedTransform>> saved(globals.size());
    for (std::size_t a = 0; a < globals.size(); ++a) {
        if (descendants[a].empty())
            continue;
        // For each bone with descendants, each descendant's global transform is stored in that
        // ancestor's frame as inverse(ancestor global) times descendant global. Leaf bones keep an
        // empty list.
        const glm::dmat4 inverseAncestor = glm::inverse(globals[a]);
        saved[a].reserve(descendants[a].size());
        for (std::size_t d : descendants[a])
            saved[a].push_back({d, inverseAncestor * globals[d]});
    }
    return saved;
}

} // namespace rg::detail
