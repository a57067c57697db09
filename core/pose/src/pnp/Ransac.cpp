// Random-sample consensus over 2-D/3-D pairs in parallel shards on the default pool.
#include "cn/pnp/Ransac.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

#include "cn/Inliers.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/SingleViewSolvers.h"
#include "cn/pnp/detail/SampleConsensus.h"
#include "threading/ThreadPool.h"
#include "wn/math/Projection.h"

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

// One step of the SplitMix64 sequence: a bijective scramble of 64 bits.
std::uint64_t mix(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

void digest(std::uint64_t& seed, const std::vector<PointPair>& pairs)
{
    for (const PointPair& pair : pairs) {
        for (const float value : {pair.imagePoint.x, pair.imagePoint.y, pair.objectPoint.x, pair.objectPoint.y,
                                  pair.objectPoint.z})
            seed = mix(seed ^ std::bit_cast<std::uint32_t>(value));
    }
}

} // namespace

std::uint64_t consensusSeed(const std::vector<PointPair>& pairs, const std::vector<PointPair>& helperPairs)
{
    std::uint64_t seed = mix(pairs.size()) ^ helperPairs.size();
    digest(seed, pairs);
    digest(seed, helperPairs);
    return seed;
}

ShardRandom::ShardRandom(std::uint64_t callSeed, std::size_t shard) : engine(mix(callSeed ^ mix(shard))) {}

std::size_t ShardRandom::below(std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine);
}

RansacShardPlan planRansacShards(std::size_t iterations, std::uint32_t concurrency)
{
    const std::size_t workers = concurrency > 1 ? concurrency - 1 : 1;
    RansacShardPlan plan;
    plan.shards = std::min(workers, iterations / kMinShardIterations);
    if (plan.shards > 0)
        plan.iterationsPerShard = (iterations + plan.shards - 1) / plan.shards;
    return plan;
}

RansacSampleBuilder::RansacSampleBuilder(const std::vector<PointPair>& pairs, const std::vector<PointPair>& helperPairs,
                                         ShardRandom random)
    : pairs_(pairs), sampleSize_(sampleSizeFor(helperPairs)), random_(std::move(random)), indices_(pairs.size())
{
    std::iota(indices_.begin(), indices_.end(), std::size_t{0});
    sample_.resize(sampleSize_);
    sample_.insert(sample_.end(), helperPairs.begin(), helperPairs.end());
}

const std::vector<PointPair>& RansacSampleBuilder::next()
{
    const std::size_t n = indices_.size();
    for (std::size_t k = 0; k < sampleSize_; ++k) {
        const std::size_t r = random_.below(n - k);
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
                        std::vector<std::size_t>& helperInliers, ShardRandom random, const std::atomic<bool>* stop)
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
    RansacSampleBuilder samples(pairs, helperPairs, std::move(random));
    for (std::size_t iteration = 0; iteration < hypotheses; ++iteration) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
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

namespace {

// The shards of one call, shared by the caller and the pool jobs that help it. Runners claim shards
// nobody has started; once none is left the caller runs copies of the shards still under way, and
// whichever copy of a shard ends first is its result while the other one stops. So the caller never
// sits waiting for a worker the system has not scheduled (small problems, a busy machine), and a
// shard's result is always that of one complete run; both copies draw from the shard's own stream,
// so either gives the same result. The inputs are copies: a job may start after the call has
// returned.
class ShardRun {
public:
    struct Inputs {
        scene::Mvp mvp;
        std::vector<PointPair> pairs;
        std::vector<PointPair> helperPairs;
        std::vector<bool> fixedDoF;
        SmoothingConfig smoothing;
        float maxError = 0.0f;
        std::size_t iterationsPerShard = 0;
        double minInlierRatio = 0.0;
        bool estimateFocalLength = false;
        std::uint64_t seed = 0;
    };

    ShardRun(Inputs inputs, std::size_t shards) : inputs_(std::move(inputs)), shards_(shards) {}

    // Runs shards nobody has claimed until none is left (the pool's part).
    void runUnclaimedShards() noexcept
    {
        for (std::size_t shard = nextShard_.fetch_add(1); shard < shards_.size(); shard = nextShard_.fetch_add(1))
            runShard(shard);
    }

    // The caller's part: unclaimed shards first, then copies of unfinished ones, until all are done.
    void runUntilAllShardsAreDone() noexcept
    {
        runUnclaimedShards();
        for (;;) {
            std::size_t unfinished = shards_.size();
            {
                std::lock_guard lock(mutex_);
                for (std::size_t shard = 0; shard < shards_.size() && unfinished == shards_.size(); ++shard) {
                    if (!shards_[shard].done)
                        unfinished = shard;
                }
            }
            if (unfinished == shards_.size())
                return;
            runShard(unfinished);
        }
    }

    // The best successful shard's lists (most helper inliers, then most point inliers, the lower
    // shard on ties); false when no shard succeeded. Only after runUntilAllShardsAreDone.
    bool takeBest(std::vector<std::size_t>& inliers, std::vector<std::size_t>& helperInliers)
    {
        std::lock_guard lock(mutex_);
        bool succeeded = false;
        for (Shard& shard : shards_) {
            if (!shard.succeeded)
                continue;
            const std::size_t helpers = shard.helperInliers.size();
            if (!succeeded || helpers > helperInliers.size() ||
                (helpers == helperInliers.size() && shard.inliers.size() > inliers.size())) {
                inliers = std::move(shard.inliers);
                helperInliers = std::move(shard.helperInliers);
            }
            succeeded = true;
        }
        return succeeded;
    }

private:
    struct Shard {
        std::atomic<bool> done{false}; // set once, under the mutex, with the lists below
        bool succeeded = false;
        std::vector<std::size_t> inliers;
        std::vector<std::size_t> helperInliers;
    };

    // One complete run of a shard; the first to end publishes. A failure of any kind is no consensus.
    void runShard(std::size_t index) noexcept
    {
        Shard& shard = shards_[index];
        std::vector<std::size_t> inliers;
        std::vector<std::size_t> helperInliers;
        bool succeeded = false;
        try {
            succeeded = detail::runSampleConsensus(inputs_.mvp, inputs_.pairs, inputs_.helperPairs, inputs_.fixedDoF,
                                                   inputs_.smoothing, inputs_.maxError, inputs_.iterationsPerShard,
                                                   inputs_.minInlierRatio, inputs_.estimateFocalLength, inliers,
                                                   helperInliers, detail::ShardRandom(inputs_.seed, index),
                                                   &shard.done);
        } catch (...) {
            succeeded = false;
        }
        std::lock_guard lock(mutex_);
        // A copy stopped by the other one's end has published nothing and must not.
        if (shard.done)
            return;
        shard.succeeded = succeeded;
        shard.inliers = std::move(inliers);
        shard.helperInliers = std::move(helperInliers);
        shard.done = true;
    }

    const Inputs inputs_;
    std::vector<Shard> shards_;
    std::atomic<std::size_t> nextShard_{0};
    std::mutex mutex_;
};

} // namespace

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

    const auto run =
        std::make_shared<ShardRun>(ShardRun::Inputs{mvp, pairs, helperPairs, fixedDoF, smoothing, maxError,
                                                    plan.iterationsPerShard, minInlierRatio, estimateFocalLength,
                                                    detail::consensusSeed(pairs, helperPairs)},
                                   plan.shards);
    // The pool helps with every shard but the caller's first; a helper that starts late finds nothing
    // left and ends at once, holding only its share of the run.
    threading::ThreadPool& pool = threading::defaultThreadPool();
    for (std::size_t helper = 1; helper < plan.shards; ++helper)
        pool.submit([run] { run->runUnclaimedShards(); });
    run->runUntilAllShardsAreDone();
    return run->takeBest(inliers, helperInliers);
}

} // namespace cn::pnp
