// Random-sample consensus over 2-D/3-D pairs in parallel shards on the default pool.
#include "cn/pnp/Ransac.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "cn/Inliers.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/SingleViewSolvers.h"
#include "cn/pnp/detail/SampleConsensus.h"
#include "threading/ThreadPool.h"
#include "wn/math/Projection.h"
#include "wn/math/Random.h"

namespace cn::pnp {
namespace detail {
namespace {

constexpr std::size_t kMinShardIterations = 10;
constexpr std::size_t kSampleSize = 5;
constexpr std::size_t kSampleSizeWithHelpers = 4;
// With this many helpers a pose is solved on the helpers alone before sampling.
constexpr std::size_t kHelpersForHelperPose = 4;

std::size_t sampleSizeFor(const std::vector<PointPair>& helperPairs)
{
    return helperPairs.empty() ? kSampleSize : kSampleSizeWithHelpers;
}

// The inliers of one hypothesis: pairs at maxError, helpers at twice that.
void countInliers(const glm::mat4& clip, float maxError, const std::vector<PointPair>& pairs,
                  const std::vector<PointPair>& helperPairs, std::vector<std::size_t>& inliers,
                  std::vector<std::size_t>& helperInliers)
{
    findInliers(clip, maxError, pairs, inliers);
    findInliers(clip, 2.0f * maxError, helperPairs, helperInliers);
}

} // namespace

RansacShardPlan planRansacShards(std::size_t iterations, std::uint32_t concurrency)
{
    const std::size_t workers = concurrency > 1 ? concurrency - 1 : 1;
    RansacShardPlan plan;
    plan.shards = std::min(workers, iterations / kMinShardIterations);
    if (plan.shards > 0)
        plan.iterationsPerShard = (iterations + plan.shards - 1) / plan.shards;
    return plan;
}

RansacSampleBuilder::RansacSampleBuilder(const std::vector<PointPair>& pairs, const std::vector<PointPair>& helperPairs)
    : pairs_(pairs), sampleSize_(sampleSizeFor(helperPairs)), indices_(pairs.size())
{
    std::iota(indices_.begin(), indices_.end(), std::size_t{0});
    sample_.resize(sampleSize_);
    sample_.insert(sample_.end(), helperPairs.begin(), helperPairs.end());
}

const std::vector<PointPair>& RansacSampleBuilder::next()
{
    const std::size_t n = indices_.size();
    for (std::size_t k = 0; k < sampleSize_; ++k) {
        const std::size_t r = static_cast<std::size_t>(wn::math::rnd(static_cast<int>(n - k)));
        std::swap(indices_[k], indices_[k + r]);
        sample_[k] = pairs_[indices_[k]];
    }
    return sample_;
}

bool posesFromStart(const std::vector<bool>& fixedDoF, const SmoothingConfig& smoothing, bool estimateFocalLength)
{
    const bool anyFixed = std::any_of(fixedDoF.begin(), fixedDoF.end(), [](bool fixed) { return fixed; });
    return anyFixed || smoothing.depth != 0.0f || smoothing.xyTranslation != 0.0f || smoothing.rotation != 0.0f ||
        estimateFocalLength;
}

glm::mat4 calculateMvpMat(bool estimateFocalLength, const std::vector<PointPair>& pairs, const scene::Mvp& mvp,
                          const std::vector<bool>& fixedDoF, const SmoothingConfig& smoothing, bool iterative)
{
    if (!iterative)
        return mvp.projection * mvp.view * solveEPnP(pairs, mvp);
    // No losses: no optimisation run, so this is the starting pose through the parameter vector.
    const Losses noRuns;
    const std::vector<double> noHelperWeights;
    if (!estimateFocalLength) {
        return mvp.projection * mvp.view * solvePnP(pairs, mvp, fixedDoF, noRuns, noHelperWeights, smoothing);
    }
    const auto [model, focalLength] =
        solvePnPWithFocalLengthEstimation(pairs, mvp, fixedDoF, noRuns, noHelperWeights, smoothing);
    return wn::math::setFocalLength(mvp.projection, static_cast<float>(focalLength)) * mvp.view * model;
}

bool consensusSucceeded(std::size_t pointInliers, std::size_t helperInliers, std::size_t helperCount,
                        std::size_t pairCount, double minInlierRatio)
{
    const double a = static_cast<double>(pointInliers);
    const double b = static_cast<double>(helperInliers);
    const double h = static_cast<double>(helperCount);
    if (a + h >= 6.0 && h > 0.0 && b >= 0.9 * h)
        return true;
    return a >= minInlierRatio * static_cast<double>(pairCount);
}

bool runSampleConsensus(const scene::Mvp& mvp, const std::vector<PointPair>& pairs,
                        const std::vector<PointPair>& helperPairs, const std::vector<bool>& fixedDoF,
                        const SmoothingConfig& smoothing, float maxError, std::size_t iterations, double minInlierRatio,
                        bool estimateFocalLength, std::vector<std::size_t>& inliers,
                        std::vector<std::size_t>& helperInliers)
{
    if (pairs.size() < sampleSizeFor(helperPairs))
        return false;
    const bool iterative = posesFromStart(fixedDoF, smoothing, estimateFocalLength);

    std::vector<std::size_t> best;
    std::vector<std::size_t> bestHelpers;
    std::vector<std::size_t> candidate;
    std::vector<std::size_t> candidateHelpers;
    if (helperPairs.size() >= kHelpersForHelperPose) {
        try {
            const glm::mat4 clip =
                calculateMvpMat(estimateFocalLength, helperPairs, mvp, fixedDoF, smoothing, iterative);
            countInliers(clip, maxError, pairs, helperPairs, best, bestHelpers);
        } catch (...) {
            best.clear();
            bestHelpers.clear();
        }
    }

    // Hypotheses at the starting pose do not depend on the sample, and an equal candidate never
    // replaces the best: the first one stands for all of them.
    const std::size_t hypotheses = iterative ? std::min<std::size_t>(iterations, 1) : iterations;
    RansacSampleBuilder samples(pairs, helperPairs);
    for (std::size_t iteration = 0; iteration < hypotheses; ++iteration) {
        const std::vector<PointPair>& sample = samples.next();
        glm::mat4 clip;
        try {
            clip = calculateMvpMat(estimateFocalLength, sample, mvp, fixedDoF, smoothing, iterative);
        } catch (...) {
            continue; // a degenerate sample has no pose
        }
        countInliers(clip, maxError, pairs, helperPairs, candidate, candidateHelpers);
        const bool better = candidateHelpers.size() > bestHelpers.size() ||
            (candidateHelpers.size() == bestHelpers.size() && candidate.size() > best.size());
        if (better) {
            std::swap(best, candidate);
            std::swap(bestHelpers, candidateHelpers);
        }
    }

    if (!consensusSucceeded(best.size(), bestHelpers.size(), helperPairs.size(), pairs.size(), minInlierRatio)) {
        return false;
    }
    inliers = std::move(best);
    helperInliers = std::move(bestHelpers);
    return true;
}

} // namespace detail

bool runParallelRansac(const scene::Mvp& mvp, const std::vector<PointPair>& pairs,
                       const std::vector<PointPair>& helperPairs, const std::vector<bool>& fixedDoF,
                       const SmoothingConfig& smoothing, float maxError, std::size_t iterations, double minInlierRatio,
                       bool estimateFocalLength, std::vector<std::size_t>& inliers,
                       std::vector<std::size_t>& helperInliers)
{
    inliers.clear();
    helperInliers.clear();
    const detail::RansacShardPlan plan = detail::planRansacShards(iterations, threading::CONCURRENCY_LEVEL);
    if (plan.shards == 0 || pairs.size() < detail::sampleSizeFor(helperPairs))
        return false;

    // Shard i writes only slot i; the slots are read after the loop has waited for every shard.
    std::vector<std::vector<std::size_t>> shardInliers(plan.shards);
    std::vector<std::vector<std::size_t>> shardHelperInliers(plan.shards);
    std::vector<char> shardSucceeded(plan.shards, 0);
    const auto runShard = [&](unsigned long shard) {
        // Pool jobs must not throw: a shard that fails in any way simply has no consensus.
        try {
            shardSucceeded[shard] = detail::runSampleConsensus(
                mvp, pairs, helperPairs, fixedDoF, smoothing, maxError, plan.iterationsPerShard, minInlierRatio,
                estimateFocalLength, shardInliers[shard], shardHelperInliers[shard]);
        } catch (...) {
            shardSucceeded[shard] = 0;
        }
    };
    threading::detail::parallelForImpl<decltype(runShard), false>(
        runShard, plan.shards, false, 1, threading::CONCURRENCY_LEVEL - 1, threading::defaultThreadPool());

    bool succeeded = false;
    for (std::size_t shard = 0; shard < plan.shards; ++shard) {
        if (!shardSucceeded[shard])
            continue;
        succeeded = true;
        const std::size_t helpers = shardHelperInliers[shard].size();
        if (helpers > helperInliers.size() ||
            (helpers == helperInliers.size() && shardInliers[shard].size() > inliers.size())) {
            inliers = std::move(shardInliers[shard]);
            helperInliers = std::move(shardHelperInliers[shard]);
        }
    }
    return succeeded;
}

} // namespace cn::pnp
