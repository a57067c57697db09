// Sample consensus, the inlier test, the threshold and the weighted mean error.
#include <testsupport/HeldWorkers.h>
#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "PnpScene.h"
#include "cn/Inliers.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/PoseParameters.h"
#include "cn/pnp/Ransac.h"
#include "cn/pnp/WeightedAvgErrorCalculator.h"
#include "cn/pnp/detail/SampleConsensus.h"
#include "lm/RobustLosses.h"
#include "threading/ThreadPool.h"

namespace {

using cn::pnp::PointPair;
using cn::pnp::SmoothingConfig;
using Indices = std::vector<std::size_t>;

Indices range(std::size_t begin, std::size_t end)
{
    Indices out(end - begin);
    std::iota(out.begin(), out.end(), begin);
    return out;
}

TEST(MaxPnPErr, GrowsWithTheFrameAboveAFloorOfTwo)
{
    EXPECT_EQ(cn::computeMaxPnPErr(1920, 1080), 4.5536799f);
    EXPECT_EQ(cn::computeMaxPnPErr(1280, 720), 3.0357866f);
    EXPECT_EQ(cn::computeMaxPnPErr(640, 480), 2.0f);
    EXPECT_EQ(cn::computeMaxPnPErr(200, 200), 2.0f);
    EXPECT_EQ(cn::computeMaxPnPErr(0, 0), 2.0f);
    // The product is formed in 64 bits.
    EXPECT_EQ(cn::computeMaxPnPErr(100000, 100000), float(std::sqrt(1e10 / 1e5)));
}

TEST(FindInliers, InclusiveAscendingAndNeverNaN)
{
    // Identity matrix: a pair's projection is its model point's x and y (w = 1).
    const std::vector<PointPair> pairs{
        {{3.0f, 4.0f}, {0.0f, 0.0f, 0.0f}}, // exactly 5 away
        {{0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}, // in
        {{0.0f, 0.0f}, {5.0f, 0.1f, 0.0f}}, // out
        {{0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}}, // NaN
        {{0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}}, // infinite
    };
    Indices inliers{99, 98};
    cn::findInliers(glm::mat4(1.0f), 5.0f, pairs, inliers);
    EXPECT_EQ(inliers, (Indices{0, 1}));
    cn::findInliers(glm::mat4(1.0f), 4.999f, pairs, inliers);
    EXPECT_EQ(inliers, (Indices{1}));

    // A projection with w = 0 is never an inlier, even against an infinite threshold.
    glm::mat4 zeroW(1.0f);
    zeroW[3][3] = 0.0f;
    cn::findInliers(zeroW, std::numeric_limits<float>::infinity(), {{{0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}}, inliers);
    EXPECT_TRUE(inliers.empty());
}

// The inlier test written out pair by pair: the reference a faster form must match exactly.
Indices plainInliers(const glm::mat4& matrix, float maxError, const std::vector<PointPair>& pairs)
{
    Indices out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const glm::vec4 c = matrix * glm::vec4(pairs[i].objectPoint, 1.0f);
        const glm::vec2 d = glm::vec2(c) / c.w - pairs[i].imagePoint;
        if (d.x * d.x + d.y * d.y <= maxError * maxError)
            out.push_back(i);
    }
    return out;
}

TEST(FindInliers, EveryAwkwardPairGetsThePlainAnswerWhereverItStandsInTheList)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // With the identity a pair's projection is its model point's x and y over w = 1; the last row
    // of `perspective` makes w = z, so z = 0 gives w = 0.
    glm::mat4 perspective(1.0f);
    perspective[2][3] = 1.0f;
    perspective[3][3] = 0.0f;
    const std::vector<PointPair> awkward{
        {{3.0f, 4.0f}, {0.0f, 0.0f, 1.0f}}, // exactly on the threshold of 5
        {{3.0f, 4.0f}, {0.0f, 0.0f, -1.0f}}, // on it through w = -1 (perspective)
        {{0.0f, 0.0f}, {5.0f, 0.1f, 1.0f}}, // just out
        {{0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, // well in
        {{nan, 0.0f}, {0.0f, 0.0f, 1.0f}}, // NaN image point
        {{0.0f, 0.0f}, {0.0f, nan, 1.0f}}, // NaN model point
        {{0.0f, 0.0f}, {inf, 0.0f, 1.0f}}, // infinite
        {{0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, // 0 / 0 under perspective
        {{0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, // 1 / 0 under perspective
        {{0.0f, 0.0f}, {tiny, tiny, tiny}}, // denormal: x / w = 1 under perspective
        {{-0.0f, 0.0f}, {-0.0f, -0.0f, 1.0f}}, // signed zeros
        {{1e30f, 0.0f}, {1e30f, 1e30f, 1.0f}}, // overflow of the square
    };
    for (const glm::mat4& matrix : {glm::mat4(1.0f), perspective}) {
        for (const float maxError : {5.0f, 4.999999f, inf, 0.0f}) {
            // Every length up to three vector widths and every rotation of the list, so that each
            // case lands in every lane and in the tail.
            for (std::size_t length = 0; length <= 13; ++length) {
                for (std::size_t shift = 0; shift < awkward.size(); ++shift) {
                    std::vector<PointPair> pairs;
                    for (std::size_t k = 0; k < length; ++k)
                        pairs.push_back(awkward[(k + shift) % awkward.size()]);
                    Indices inliers{7};
                    cn::findInliers(matrix, maxError, pairs, inliers);
                    EXPECT_EQ(inliers, plainInliers(matrix, maxError, pairs))
                        << "length " << length << ", shift " << shift << ", max error " << maxError;
                }
            }
        }
    }
}

TEST(FindInliers, PairsNearTheThresholdOfARealCameraGetThePlainAnswer)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> radius(4.0f, 5.0f);
    const glm::mat4 clip = pnptest::projection(2000.0f) * pnptest::someView() *
        pnptest::rigid({0.2f, 1.0f, 0.1f}, 0.4f, {0.1f, -0.2f, 0.3f});
    std::vector<PointPair> pairs;
    for (int i = 0; i < 1001; ++i) {
        const glm::vec3 point(unit(random), unit(random), unit(random));
        const glm::vec4 c = clip * glm::vec4(point, 1.0f);
        const float angle = 3.14159265f * unit(random);
        const glm::vec2 offset = radius(random) * glm::vec2(std::cos(angle), std::sin(angle));
        pairs.push_back({glm::vec2(c) / c.w + offset, point});
    }
    // Thresholds at the pairs' own distances put one pair or more within a rounding of the limit,
    // where a single operation done otherwise would flip the answer.
    for (std::size_t k = 0; k < 64; ++k) {
        const glm::vec4 c = clip * glm::vec4(pairs[k].objectPoint, 1.0f);
        const float maxError = glm::length(glm::vec2(c) / c.w - pairs[k].imagePoint);
        for (const float threshold : {std::nextafter(maxError, 0.0f), maxError, std::nextafter(maxError, 9.0f)}) {
            Indices inliers;
            cn::findInliers(clip, threshold, pairs, inliers);
            EXPECT_EQ(inliers, plainInliers(clip, threshold, pairs)) << threshold;
        }
    }
}

TEST(RansacShards, SplitDependsOnlyOnIterationsAndConcurrency)
{
    struct Case {
        std::size_t iterations;
        std::uint32_t concurrency;
        std::size_t shards, perShard;
    };
    const Case cases[] = {
        {500, 2, 1, 500}, {500, 4, 3, 167}, {500, 8, 7, 72}, {500, 64, 50, 10},
        {15, 16, 1, 15},  {9, 16, 0, 0},    {10, 1, 1, 10},  {0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        const cn::pnp::detail::RansacShardPlan plan = cn::pnp::detail::planRansacShards(c.iterations, c.concurrency);
        EXPECT_EQ(plan.shards, c.shards) << c.iterations << " on " << c.concurrency;
        EXPECT_EQ(plan.iterationsPerShard, c.perShard) << c.iterations << " on " << c.concurrency;
    }
}

TEST(RansacSuccess, RatioOfPointsOrNineTenthsOfHelpers)
{
    struct Case {
        std::size_t points, helperInliers, helpers, pairs;
        bool success;
    };
    const Case cases[] = {
        {60, 0, 0, 100, true},  {59, 0, 0, 100, false}, {0, 9, 10, 100, true}, {0, 8, 10, 100, false},
        {60, 8, 10, 100, true}, {2, 4, 4, 100, true},   {1, 4, 4, 100, false}, // points and helpers together need six
        {0, 0, 0, 0, true}, // nothing required of nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cn::pnp::detail::consensusSucceeded(c.points, c.helperInliers, c.helpers, c.pairs, 0.6), c.success)
            << c.points << " " << c.helperInliers << "/" << c.helpers;
    }
}

TEST(RansacHypotheses, StartPoseWheneverTheSolveIsIterative)
{
    using cn::pnp::detail::posesFromStart;
    EXPECT_FALSE(posesFromStart({}, {}, false));
    EXPECT_FALSE(posesFromStart(std::vector<bool>(6, false), {0.0f, 0.0f, 0.0f, 5.0f}, false));
    EXPECT_TRUE(posesFromStart({false, false, true}, {}, false));
    EXPECT_TRUE(posesFromStart({}, {1.0f, 0.0f, 0.0f, 0.0f}, false));
    EXPECT_TRUE(posesFromStart({}, {0.0f, 1.0f, 0.0f, 0.0f}, false));
    EXPECT_TRUE(posesFromStart({}, {0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}, false));
    EXPECT_TRUE(posesFromStart({}, {}, true));
}

// 100 pairs of a known pose; those listed as outliers are moved far off their projection.
class Consensus : public ::testing::Test {
protected:
    cn::scene::Mvp mvp = pnptest::mvpOf(pnptest::rigid({1, 0.5f, -1}, 0.4f, {0.1f, -0.1f, 0.0f}), pnptest::someView(),
                                        pnptest::projection(1500.0f));
    float maxError = cn::computeMaxPnPErr(1920, 1080);
    std::mt19937 rng{21};

    std::vector<PointPair> pairsWithOutliers(std::size_t count, std::size_t outliers)
    {
        std::vector<PointPair> pairs = pnptest::pairsOf(mvp, pnptest::cloud(int(count), 0.5f, rng), rng);
        std::uniform_real_distribution<float> angle(0.0f, 2.0f * std::numbers::pi_v<float>);
        for (std::size_t i = count - outliers; i < count; ++i) {
            const float a = angle(rng);
            pairs[i].imagePoint += (5.0f * maxError + 20.0f) * glm::vec2(std::cos(a), std::sin(a));
        }
        return pairs;
    }
};

TEST_F(Consensus, EPnPSamplingExcludesEveryOutlier)
{
    const std::vector<PointPair> pairs = pairsWithOutliers(100, 30);
    Indices inliers{7};
    Indices helperInliers{7};
    ASSERT_TRUE(cn::pnp::runParallelRansac(mvp, pairs, {}, {}, {}, maxError, 500, 0.6, false, inliers, helperInliers));
    EXPECT_EQ(inliers, range(0, 70));
    EXPECT_TRUE(helperInliers.empty());
}

// Every worker of the default pool is held by other work: the caller runs all shards itself and
// returns the consensus without waiting for the pool.
TEST_F(Consensus, CallerRunsEveryShardWhileThePoolIsBusy)
{
    const std::vector<PointPair> pairs = pairsWithOutliers(60, 18);
    Indices inliers;
    Indices helperInliers;
    bool found = false;
    {
        testsupport::HeldWorkers held(threading::defaultThreadPool().workerCount());
        found = cn::pnp::runParallelRansac(mvp, pairs, {}, {}, {}, maxError, 500, 0.6, false, inliers, helperInliers);
        EXPECT_TRUE(held.release()) << "the consensus waited for the pool";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(inliers, range(0, 42));
}

// Pairs whose noise puts many near the threshold, so that every draw of samples finds a consensus
// of its own: the same call must still give the same one however often, on whichever thread and
// with whichever workers of the pool free to run its shards.
TEST_F(Consensus, TheSameInputsGiveTheSameConsensusWhateverRunsTheShards)
{
    std::vector<PointPair> pairs = pnptest::pairsOf(mvp, pnptest::cloud(300, 0.5f, rng), rng, 0.45f * maxError);
    const std::vector<PointPair> outliers = pairsWithOutliers(100, 100);
    pairs.insert(pairs.end(), outliers.begin(), outliers.end());
    const auto consensus = [&] {
        Indices inliers;
        Indices helperInliers;
        EXPECT_TRUE(
            cn::pnp::runParallelRansac(mvp, pairs, {}, {}, {}, maxError, 500, 0.6, false, inliers, helperInliers));
        return inliers;
    };
    const Indices first = consensus();
    ASSERT_GE(first.size(), 240u);
    EXPECT_EQ(consensus(), first) << "a second call on the same thread";
    Indices fromAnotherThread;
    std::thread([&] { fromAnotherThread = consensus(); }).join();
    EXPECT_EQ(fromAnotherThread, first) << "a call from another thread";
    const unsigned workers = threading::defaultThreadPool().workerCount();
    for (const unsigned busy : {workers - 1, workers / 2, workers}) {
        testsupport::HeldWorkers held(busy);
        EXPECT_EQ(consensus(), first) << busy << " of " << workers << " workers busy";
    }
}

TEST(RansacStreams, EachShardAndEachInputDrawsItsOwnStream)
{
    const auto draws = [](cn::pnp::detail::ShardRandom random) {
        std::vector<std::size_t> values;
        for (int i = 0; i < 32; ++i)
            values.push_back(random.below(1000));
        return values;
    };
    using cn::pnp::detail::ShardRandom;
    EXPECT_EQ(draws(ShardRandom(7, 3)), draws(ShardRandom(7, 3)));
    EXPECT_NE(draws(ShardRandom(7, 3)), draws(ShardRandom(7, 4)));
    EXPECT_NE(draws(ShardRandom(7, 3)), draws(ShardRandom(8, 3)));

    // The call's seed follows every value of the pairs and of the helpers.
    std::vector<PointPair> pairs(6);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {{float(i), 1.0f}, {0.5f, float(i), 2.0f}};
    const std::uint64_t seed = cn::pnp::detail::consensusSeed(pairs, {});
    EXPECT_EQ(cn::pnp::detail::consensusSeed(pairs, {}), seed);
    EXPECT_NE(cn::pnp::detail::consensusSeed(pairs, {pairs[0]}), seed);
    std::vector<PointPair> moved = pairs;
    moved[5].objectPoint.z = std::nextafter(2.0f, 3.0f);
    EXPECT_NE(cn::pnp::detail::consensusSeed(moved, {}), seed);
}

TEST_F(Consensus, SixtyOfAHundredSucceedFiftyNineFail)
{
    // A held degree of freedom makes every hypothesis the (true) starting pose, so the consensus is
    // exactly the pairs that fit it.
    const std::vector<bool> held{false, false, false, false, false, true};
    Indices inliers;
    Indices helperInliers;
    EXPECT_TRUE(cn::pnp::runParallelRansac(mvp, pairsWithOutliers(100, 40), {}, held, {}, maxError, 500, 0.6, false,
                                           inliers, helperInliers));
    EXPECT_EQ(inliers, range(0, 60));
    EXPECT_FALSE(cn::pnp::runParallelRansac(mvp, pairsWithOutliers(100, 41), {}, held, {}, maxError, 500, 0.6, false,
                                            inliers, helperInliers));
    EXPECT_TRUE(inliers.empty());
}

TEST_F(Consensus, IterativeHypothesesAreTheStartingPose)
{
    // Smoothing or focal-length estimation also pose every sample at the start: a wrong start finds
    // nothing, whatever the draw.
    const std::vector<PointPair> pairs = pairsWithOutliers(50, 0);
    cn::scene::Mvp wrong = mvp;
    wrong.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.0f, 0.0f)) * mvp.model;
    Indices inliers;
    Indices helperInliers;
    EXPECT_FALSE(cn::pnp::runParallelRansac(wrong, pairs, {}, {}, {0.0f, 0.0f, 1.0f, 0.0f}, maxError, 15, 0.6, false,
                                            inliers, helperInliers));
    EXPECT_FALSE(cn::pnp::runParallelRansac(wrong, pairs, {}, {}, {}, maxError, 15, 0.6, true, inliers, helperInliers));
    // The focal-length weight alone leaves sampling on EPnP.
    EXPECT_TRUE(cn::pnp::runParallelRansac(wrong, pairs, {}, {}, {0.0f, 0.0f, 0.0f, 1.0f}, maxError, 15, 0.6, false,
                                           inliers, helperInliers));
    EXPECT_EQ(inliers, range(0, 50));

    // The start pose's clip matrix: through the parameter vector, and with the starting focal length.
    const glm::mat4 clip = cn::pnp::detail::calculateMvpMat(true, pairs, wrong, {}, {}, true);
    EXPECT_LT(testsupport::maxAbsDifference(clip, wrong.projection * wrong.view * wrong.model), 1e-3);
}

TEST_F(Consensus, HelpersAreTestedAtTwiceTheThreshold)
{
    const std::vector<bool> held{true, false, false, false, false, false};
    std::vector<PointPair> pairs = pairsWithOutliers(20, 0);
    std::vector<PointPair> helpers = pnptest::pairsOf(mvp, pnptest::cloud(3, 0.5f, rng), rng);
    const glm::vec2 between(1.5f * maxError, 0.0f);
    pairs[0].imagePoint += between;
    helpers[0].imagePoint += between;
    helpers[1].imagePoint += glm::vec2(2.5f * maxError, 0.0f);
    Indices inliers;
    Indices helperInliers;
    ASSERT_TRUE(
        cn::pnp::runParallelRansac(mvp, pairs, helpers, held, {}, maxError, 10, 0.6, false, inliers, helperInliers));
    EXPECT_EQ(inliers, range(1, 20));
    EXPECT_EQ(helperInliers, (Indices{0, 2}));
}

TEST_F(Consensus, FourHelpersPoseTheFirstBestOnTheirOwn)
{
    // With no sample drawn at all, four helpers still give a consensus; three do not. (A held
    // degree of freedom poses them at the true start, which four pairs would give EPnP only roughly.)
    const std::vector<bool> held{false, false, false, true, false, false};
    const std::vector<PointPair> pairs = pairsWithOutliers(20, 0);
    const std::vector<PointPair> helpers = pnptest::pairsOf(mvp, pnptest::cloud(4, 0.5f, rng), rng);
    Indices inliers;
    Indices helperInliers;
    EXPECT_TRUE(cn::pnp::detail::runSampleConsensus(mvp, pairs, helpers, held, {}, maxError, 0, 0.6, false, inliers,
                                                    helperInliers, cn::pnp::detail::ShardRandom(0, 0)));
    EXPECT_EQ(inliers, range(0, 20));
    EXPECT_EQ(helperInliers, range(0, 4));

    const std::vector<PointPair> three(helpers.begin(), helpers.begin() + 3);
    Indices untouched{42};
    EXPECT_FALSE(cn::pnp::detail::runSampleConsensus(mvp, pairs, three, held, {}, maxError, 0, 0.6, false, untouched,
                                                     helperInliers, cn::pnp::detail::ShardRandom(0, 0)));
    EXPECT_EQ(untouched, Indices{42});
}

TEST_F(Consensus, MoreHelperInliersWinOverMorePointInliers)
{
    // The pairs fit the true pose; six helpers fit a pose shifted far aside. The helper-only pose is
    // the first best and no sample (four pairs plus the six helpers) fits all six helpers, so the
    // helpers' pose wins with no point inlier at all.
    const std::vector<PointPair> pairs = pairsWithOutliers(60, 0);
    cn::scene::Mvp shifted = mvp;
    shifted.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.4f, 0.3f, 0.0f)) * mvp.model;
    const std::vector<PointPair> helpers = pnptest::pairsOf(shifted, pnptest::cloud(6, 0.5f, rng), rng);
    Indices inliers;
    Indices helperInliers;
    ASSERT_TRUE(
        cn::pnp::runParallelRansac(mvp, pairs, helpers, {}, {}, maxError, 500, 0.6, false, inliers, helperInliers));
    EXPECT_TRUE(inliers.empty());
    EXPECT_EQ(helperInliers, range(0, 6));
}

TEST_F(Consensus, TooFewIterationsOrPairsFail)
{
    const std::vector<PointPair> pairs = pairsWithOutliers(20, 0);
    Indices inliers{1};
    Indices helperInliers{1};
    EXPECT_FALSE(cn::pnp::runParallelRansac(mvp, pairs, {}, {}, {}, maxError, 9, 0.6, false, inliers, helperInliers));
    EXPECT_TRUE(inliers.empty());
    EXPECT_TRUE(helperInliers.empty());

    const std::vector<PointPair> four(pairs.begin(), pairs.begin() + 4);
    EXPECT_FALSE(cn::pnp::runParallelRansac(mvp, four, {}, {}, {}, maxError, 100, 0.6, false, inliers, helperInliers));
    // With a helper the sample needs four pairs only.
    EXPECT_TRUE(
        cn::pnp::runParallelRansac(mvp, four, {pairs[5]}, {}, {}, maxError, 100, 0.6, false, inliers, helperInliers));
}

TEST_F(Consensus, DegenerateSamplesAreSkipped)
{
    // Every pair on one model point: EPnP cannot pose a sample, yet nothing escapes the shards.
    std::vector<PointPair> pairs(12, PointPair{pnptest::project(mvp, glm::vec3(0.0f)), glm::vec3(0.0f)});
    Indices inliers;
    Indices helperInliers;
    EXPECT_NO_THROW(
        cn::pnp::runParallelRansac(mvp, pairs, {}, {}, {}, maxError, 30, 0.6, false, inliers, helperInliers));
}

TEST(RansacSamples, DistinctPairsThenEveryHelper)
{
    std::vector<PointPair> pairs(8);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i].objectPoint.x = float(i);
    const std::vector<PointPair> helpers{{{0, 0}, {100, 0, 0}}, {{0, 0}, {101, 0, 0}}};
    cn::pnp::detail::RansacSampleBuilder builder(pairs, helpers, cn::pnp::detail::ShardRandom(5, 1));
    ASSERT_EQ(builder.sampleSize(), 4u);
    for (int draw = 0; draw < 50; ++draw) {
        const std::vector<PointPair>& sample = builder.next();
        ASSERT_EQ(sample.size(), 6u);
        std::set<float> drawn;
        for (std::size_t k = 0; k < 4; ++k)
            drawn.insert(sample[k].objectPoint.x);
        EXPECT_EQ(drawn.size(), 4u);
        EXPECT_LT(*drawn.rbegin(), 8.0f);
        EXPECT_EQ(sample[4].objectPoint.x, 100.0f);
        EXPECT_EQ(sample[5].objectPoint.x, 101.0f);
    }
    EXPECT_EQ(cn::pnp::detail::RansacSampleBuilder(pairs, {}, cn::pnp::detail::ShardRandom(5, 1)).sampleSize(), 5u);
}

TEST(WeightedAvgError, MeanOfLossWeightedDistances)
{
    const std::vector<PointPair> pairs{
        {{3.0f, 4.0f}, {0, 0, 0}}, {{0.0f, 0.0f}, {0, 0, 0}}, {{1.0f, 0.0f}, {0, 0, 0}}, {{0.0f, 40.0f}, {0, 0, 0}}};
    // Identity camera and model: the errors are the negated image points.
    const cn::pnp::WeightedAvgErrorCalculator plain(glm::mat4(1.0f), pairs, nullptr);
    EXPECT_FLOAT_EQ(float(plain(glm::mat4(1.0f))), (5.0f + 0.0f + 1.0f + 40.0f) / 4.0f);

    const auto huber = std::make_shared<lm::HuberLoss>();
    const cn::pnp::WeightedAvgErrorCalculator weighted(glm::mat4(1.0f), pairs, huber);
    const std::vector<double> residuals{-3, -4, 0, 0, -1, 0, 0, -40};
    const std::vector<double> w = huber->computeWeights(residuals);
    float expected = 0.0f;
    for (int i = 0; i < 4; ++i)
        expected += float(std::hypot(w[2 * i] * residuals[2 * i], w[2 * i + 1] * residuals[2 * i + 1]) / 4.0);
    EXPECT_EQ(weighted(glm::mat4(1.0f)), double(expected));
    EXPECT_LT(weighted(glm::mat4(1.0f)), plain(glm::mat4(1.0f)));

    EXPECT_EQ(cn::pnp::WeightedAvgErrorCalculator(glm::mat4(1.0f), {}, huber)(glm::mat4(1.0f)), 0.0);
}

} // namespace
