// Transforms of bones relative to their ancestors, so that moving one bone re-poses only its subtree.
#pragma once

#include "wn/geo/Bones.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <vector>

namespace rg::detail {

struct SavedTransform {
    std::size_t boneIdx; // a descendant
    glm::dmat4 transform; // inverse(global of the ancestor) x global of the descendant
};

// Per bone (bonesCount entries), its descendants in depth-first order of the forest.
std::vector<std::vector<std::size_t>> buildDescendants(const std::vector<wn::geo::BonesTree>& bonesForest,
                                                       std::size_t bonesCount);

// Per bone (one per global), the saved transforms of all its descendants in depth-first order.
std::vector<std::vector<SavedTransform>> buildSavedTransforms(const std::vector<wn::geo::BonesTree>& bonesForest,
                                                              const std::vector<glm::dmat4>& globals);

} // namespace rg::detail
