// Linear blend skinning: the bind-pose copy with per-point bone influences, per-bone transform
// tables, the walk that computes global bone transforms and the skinning matrix of one point.
#pragma once

#include "wn/geo/Bones.h"
#include "wn/geo/GeoNode.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wn::geo {

// Transforms of every bone, for float or double elements.
template <class T>
struct BoneTransforms {
    using Matrix = glm::mat<4, 4, T, glm::defaultp>;

    explicit BoneTransforms(std::size_t bonesCount = 0)
        : globals(bonesCount, Matrix(T(1))), parentGlobals(bonesCount, Matrix(T(1)))
    {}

    // The bone's transform to the root of the node tree.
    std::vector<Matrix> globals;
    // The accumulated transform of the nodes above the bone, onto which its local transform applies.
    std::vector<Matrix> parentGlobals;
};

namespace detail {

// The bind-pose copy of a rigged geometry; every list is empty for a geometry without bones.
struct Untransformed {
    struct BoneAffection {
        float weight = 0.0f;
        std::uint64_t boneIdx = 0;
        // The bone's offset matrix for the point's mesh with every element multiplied by the weight.
        glm::mat4 weightedOffset{0.0f};
    };

    // All points of all meshes in flat order.
    std::vector<glm::vec3> points;
    // All normals of all meshes in flat order.
    std::vector<glm::vec3> normals;
    // Per point: the end of its run in normalIndices (the run starts at the previous point's end).
    std::vector<std::uint64_t> normalEnds;
    // Flat normal indices grouped by point.
    std::vector<std::uint64_t> normalIndices;
    std::vector<std::vector<BoneAffection>> influences;
};

// The skinning matrix of one point: identity without influences, else the sum of
// globals[bone] x weighted offset with element [3][3] set to 1. Weights are used as stored.
template <class T>
glm::mat<4, 4, T, glm::defaultp> getPointTransform(const std::vector<glm::mat<4, 4, T, glm::defaultp>>& globals,
                                                   const std::vector<Untransformed::BoneAffection>& influences);

// Fills `table` depth first from `node` with `parent` as the parent matrix. A node named like a
// bone uses the bone's local transform in place of its own; bones on several nodes take the last.
template <class T>
void processNode(const GeoNode& node, BoneTransforms<T>& table, const glm::mat<4, 4, T, glm::defaultp>& parent,
                 const std::vector<glm::mat<4, 4, T, glm::defaultp>>& localTransforms, const BoneIndexByName& bones);

} // namespace detail
} // namespace wn::geo
