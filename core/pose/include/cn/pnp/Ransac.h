// Random-sample consensus over 2-D/3-D pairs: separates the pairs that agree with one rigid pose,
// sampling in parallel shards on the default pool and the calling thread. Helper pairs are part of
// every sample and are tested against twice the threshold.
#pragma once

#include <cstddef>
#include <vector>

#include "cn/pnp/PointPair.h"
#include "cn/pnp/SmoothingConfig.h"
#include "cn/scene/Mvp.h"

namespace cn::pnp {

// Replaces inliers (indices into pairs) and helperInliers (indices into helperPairs) by those of the
// best consensus and returns true, or empties both and returns false when no shard reaches one: a
// consensus needs minInlierRatio of the pairs, or (with helpers) nine tenths of the helpers and at
// least six pairs and helpers together. Fewer than 10 iterations, or fewer pairs than a sample (5,
// or 4 with helpers), give false.
//
// Samples are posed by EPnP. With a fixed degree of freedom, a depth, xy or rotation smoothing
// weight, or focal-length estimation, every hypothesis is the starting pose mvp.model instead.
// Each shard draws its samples from a stream of its own, seeded from the pairs and the shard's
// index: the same inputs give the same result on every call, whatever thread runs which shard.
bool runParallelRansac(const scene::Mvp& mvp, const std::vector<PointPair>& pairs,
                       const std::vector<PointPair>& helperPairs, const std::vector<bool>& fixedDoF,
                       const SmoothingConfig& smoothing, float maxError, std::size_t iterations, double minInlierRatio,
                       bool estimateFocalLength, std::vector<std::size_t>& inliers,
                       std::vector<std::size_t>& helperInliers);

} // namespace cn::pnp
