// The parts of the parallel sample consensus: shard split, the shards' random streams, sampling,
// hypothesis posing, the one-shard search and its success test.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/pnp/PointPair.h"
#include "cn/pnp/SmoothingConfig.h"
#include "cn/scene/Mvp.h"

namespace cn::pnp::detail {

struct RansacShardPlan {
    std::size_t shards = 0;
    std::size_t iterationsPerShard = 0;
};

// min(concurrency - 1, iterations / 10) shards (no shard below 10 iterations) of
// ceil(iterations / shards) iterations each; no shard for fewer than 10 iterations.
RansacShardPlan planRansacShards(std::size_t iterations, std::uint32_t concurrency);

// The seed of one consensus call: a digest of its pairs and helper pairs, so that the same inputs
// draw the same samples in every call, run and process.
std::uint64_t consensusSeed(const std::vector<PointPair>& pairs, const std::vector<PointPair>& helperPairs);

// The random stream of one shard: a generator of its own, seeded from the call's seed and the
// shard's index. A shard thus draws the same samples whichever thread runs it and whatever the other
// shards do, and the consensus does not depend on how the pool schedules them.
class ShardRandom {
public:
    ShardRandom(std::uint64_t callSeed, std::size_t shard);

    // A uniform integer in [0, n - 1]; n must be at least 1.
    std::size_t below(std::size_t n);

private:
    std::mt19937_64 engine;
};

// Draws samples of sampleSize() distinct pairs followed by all helper pairs. Each draw continues
// one partial Fisher-Yates permutation of the pair indices with the shard's random stream.
class RansacSampleBuilder {
public:
    // Both lists are kept by reference. pairs must hold at least sampleSize() entries.
    RansacSampleBuilder(const std::vector<PointPair>& pairs, const std::vector<PointPair>& helperPairs,
                        ShardRandom random);

    // 5 without helper pairs, 4 with.
    std::size_t sampleSize() const { return sampleSize_; }

    // The next sample; the buffer is reused by the following draw.
    const std::vector<PointPair>& next();

private:
    const std::vector<PointPair>& pairs_;
    std::size_t sampleSize_;
    ShardRandom random_;
    std::vector<std::size_t> indices_;
    std::vector<PointPair> sample_;
};

// True when hypotheses are the starting pose rather than EPnP solutions: any fixed degree of freedom,
// a depth, xy or rotation weight that is not zero (NaN included), or focal-length estimation.
bool posesFromStart(const std::vector<bool>& fixedDoF, const SmoothingConfig& smoothing, bool estimateFocalLength);

// projection x view x model of the pose solved on pairs: EPnP unless iterative, else the
// parameter-vector round trip of mvp.model (with the estimated focal length in the projection).
glm::mat4 calculateMvpMat(bool estimateFocalLength, const std::vector<PointPair>& pairs, const scene::Mvp& mvp,
                          const std::vector<bool>& fixedDoF, const SmoothingConfig& smoothing, bool iterative);

// The success test of a best consensus of pointInliers of pairCount pairs and helperInliers of
// helperCount helpers.
bool consensusSucceeded(std::size_t pointInliers, std::size_t helperInliers, std::size_t helperCount,
                        std::size_t pairCount, double minInlierRatio);

// One shard: `iterations` hypotheses after the helper-only pose (with four helpers or more), ranked
// by helper inliers, then point inliers, the earlier on ties. On success the best inlier lists are
// handed over and true returned; on failure the outputs are untouched. A hypothesis whose pose
// cannot be solved is skipped. Hypotheses at the starting pose are all alike, so only one is drawn.
// Samples are drawn from `random`. `stop`, when given, is read before each hypothesis: once it is set
// the shard ends with false (another runner has finished the same shard).
bool runSampleConsensus(const scene::Mvp& mvp, const std::vector<PointPair>& pairs,
                        const std::vector<PointPair>& helperPairs, const std::vector<bool>& fixedDoF,
                        const SmoothingConfig& smoothing, float maxError, std::size_t iterations, double minInlierRatio,
                        bool estimateFocalLength, std::vector<std::size_t>& inliers,
                        std::vector<std::size_t>& helperInliers, ShardRandom random,
                        const std::atomic<bool>* stop = nullptr);

} // namespace cn::pnp::detail
