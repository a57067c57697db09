// Layout of the rigged pose vector: blocks of six doubles (angles x, y, z in radians, then a
// translation); block 0 is the model's global transform, block b the local transform of bone b - 1.
#pragma once

#include "wn/geo/SceneHolder.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace rg {

// One block as (angles, translation).
using DecomposedTransformation = std::pair<glm::vec3, glm::vec3>;

namespace detail {

inline constexpr std::size_t kBlockSize = 6;
// allToNotFixed entry of a fixed parameter.
inline constexpr std::size_t kFixedIndex = static_cast<std::size_t>(-1);

// 6 x bonesCount + 6.
std::size_t calcParamCount(std::size_t bonesCount);

// The single-precision quaternion of three angles (GLM's Euler-angle constructor); angles rounded to float.
glm::quat anglesToQuat(std::span<const double> angles);

// The block's rigid matrix: rotation of anglesToQuat in single precision, translation rounded to float.
// block holds at least six numbers.
glm::dmat4 paramsToMatrix(std::span<const double> block);

// One matrix per whole block of params.
std::vector<glm::dmat4> paramsToMatrices(std::span<const double> params);

// One (angles, translation) pair per whole block of params, rounded to float.
std::vector<DecomposedTransformation> paramsToDecomposedTransformations(std::span<const double> params);

// The parameter vector of (angles, translation) pairs.
std::vector<double> decomposedTransformationsToParams(const std::vector<DecomposedTransformation>& transforms);

// The parameter vector split into held and free values, each in parameter order.
struct SplittedParams {
    std::vector<bool> fixedMask;
    std::vector<double> freeParams;
    std::vector<double> fixedParams;
};

// The full vector (mask length) from its two parts, taking the next fixed value where the mask is
// set and the next free value elsewhere. notFixedIds receives (appended) the full index of every
// free parameter; allToNotFixed the free index of each full index, kFixedIndex for held ones.
void mergeParams(std::span<const double> freeParams, std::span<const double> fixedParams,
                 const std::vector<bool>& fixedMask, std::vector<double>& full,
                 std::vector<std::size_t>* notFixedIds = nullptr, std::vector<std::size_t>* allToNotFixed = nullptr);

// Splits the start pose (one pair per block, 6 x bones + 6 numbers). A parameter is held when
// fixedDoF has a true entry at its index (entries past the end hold nothing), and every parameter
// of a bone that moves none of the surface points and has no descendant that does is held.
SplittedParams createSplittedParams(const wn::geo::SceneHolder& sceneHolder,
                                    const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                                    const std::vector<DecomposedTransformation>& startTransforms,
                                    const std::vector<bool>& fixedDoF);

} // namespace detail
} // namespace rg
