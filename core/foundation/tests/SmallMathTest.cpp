/*
 * Tests small numeric helpers: percentileIdx's choice of index, the bounds and seeding of rnd, the
 * fixed byte record of FeatureInfo, and the conversions between OpenCV and glm types. The seeding
 * test runs the FOUNDATION_TEST_HELPER program in its "draw" mode through popen and reads one
 * integer per line. It compares them with draws from a locally seeded std::mt19937_64 passed
 * through std::uniform_int_distribution in the same order.
 */
#include "wn/math/CvConversions.h"
#include "wn/math/FeatureInfo.h"
#include "wn/math/Percentile.h"
#include "wn/math/Random.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wn::math {
namespace {

TEST(PercentileIdx, FloorOfTheProductClampedToTheLastIndex)
{
    struct Case {
        std::size_t n;
        double p;
        std::size_t expected;
    };
    // Worked rows: n 10 at p 0.5 gives floor(5) = 5, and p 1.0 gives 10, clamped to 9. n 3 at 0.34
    // gives floor(1.02) = 1. p 2.0 clamps to 9, negative p gives 0, and n 0 gives 0 instead of an
    // underflowing last index.
    for (Case c : {Case{10, 0.5, 5}, Case{10, 1.0, 9}, Case{10, 0.99, 9}, Case{10, 0.0, 0}, Case{1, 0.7, 0},
                   Case{3, 0.34, 1}, Case{10, 2.0, 9}, Case{10, -0.5, 0}, Case{0, 0.5, 0}}) {
        EXPECT_EQ(percentileIdx(c.n, c.p), c.expected) << c.n << " " << c.p;
    }
}

TEST(Rnd, StaysInRange)
{
    for (int i = 0; i < 100; ++i) {
        // rnd(n) draws from [0, n), so rnd(1) can only be 0.
        EXPECT_EQ(rnd(1), 0);
    }
    // Zero and negative bounds throw invalid_argument.
    EXPECT_THROW(rnd(0), std::invalid_argument);
    EXPECT_THROW(rnd(-3), std::invalid_argument);
    std::set<int> seen;
    // Across 2000 draws from seven values, every value is expected to appear.
    for (int i = 0; i < 2000; ++i) {
        const int v = rnd(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
}

// A fresh process (the helper) draws the sequence of a uniform distribution over one 64-bit
// Mersenne twister seeded 5489, rnd(1) included: it takes its draw like any other n.
TEST(Rnd, FreshGeneratorFollowsTheSeededSequenceAndOneTakesADraw)
{
    // The 1s sit between larger bounds, so a rnd(1) that skipped the generator would shift every
    // later draw.
    const std::vector<int> bounds = {1000, 1, 1000, 1, 1, 7, 1000000};
    std::string command = testsupport::buildTreePath(FOUNDATION_TEST_HELPER).string() + " draw";
    for (int n : bounds) {
        command += " " + std::to_string(n);
    }
    // popen runs the command through the shell; pclose returning 0 means the helper exited
    // normally with status 0.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<int> drawn;
    std::array<char, 64> line{};
    while (std::fgets(line.data(), int(line.size()), pipe) != nullptr) {
        drawn.push_back(std::atoi(line.data()));
    }
    ASSERT_EQ(pclose(pipe), 0);

    // The same engine and seed, with one distribution per bound built in the same order, gives the
    // sequence the helper must match.
    std::mt19937_64 generator(5489u);
    std::vector<int> expected;
    for (int n : bounds) {
        expected.push_back(std::uniform_int_distribution<int>(0, n - 1)(generator));
    }
    EXPECT_EQ(drawn, expected);
}

TEST(Rnd, ConcurrentCallersDrawDifferentSequences)
{
    // Per-thread generators seeded alike would give every thread the same draws.
    constexpr int THREADS = 4;
    constexpr int DRAWS = 64;
    std::vector<std::vector<int>> draws(THREADS);
    std::vector<std::thread> threads;
    // Each of the 4 threads takes 64 draws from [0, 2^30).
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&draws, t] {
            for (int i = 0; i < DRAWS; ++i) {
                draws[std::size_t(t)].push_back(rnd(1 << 30));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int> all;
    for (auto const& list : draws) {
        all.insert(list.begin(), list.end());
    }
    // Of 256 draws, more than 230 must differ. Identically seeded generators per thread would give
    // at most 64 distinct values.
    EXPECT_GT(all.size(), std::size_t(THREADS * DRAWS * 9 / 10));
}

TEST(FeatureRecord, ExactBytesWithZeroPadding)
{
    FeatureInfo feature(0x01020304u, 1.5f, -2.0f, 0.25f, FlowQuality{3.0f, 0.5f, true});
    const FeatureRecord record = toRecord(feature);
    // The field order follows the comments, and the last row is the tracked flag followed by
    // padding that must be written as zero.
    const FeatureRecord expected = {0x04, 0x03, 0x02, 0x01, // id
                                    0x00, 0x00, 0xC0, 0x3F, // 1.5
                                    0x00, 0x00, 0x00, 0xC0, // -2
                                    0x00, 0x00, 0x80, 0x3E, // 0.25
                                    0x00, 0x00, 0x40, 0x40, // 3
                                    0x00, 0x00, 0x00, 0x3F, // 0.5
                                    0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(record, expected);

    FeatureRecord withPadding = record;
    // Garbage is placed in the padding bytes; fromRecord must ignore it.
    withPadding[25] = 0xAB;
    withPadding[27] = 0xCD;
    const FeatureInfo back = fromRecord(withPadding.data());
    EXPECT_EQ(back.id, feature.id);
    EXPECT_EQ(back.x, feature.x);
    EXPECT_EQ(back.y, feature.y);
    EXPECT_EQ(back.quality, feature.quality);
    EXPECT_EQ(back.flowQuality.forwardBackwardError, 3.0f);
    EXPECT_EQ(back.flowQuality.flowError, 0.5f);
    EXPECT_TRUE(back.flowQuality.tracked);

    // A default FeatureInfo writes an all-zero record, and an all-zero record reads back as
    // untracked.
    const FeatureInfo untracked;
    EXPECT_EQ(toRecord(untracked), FeatureRecord{});
    EXPECT_FALSE(fromRecord(FeatureRecord{}.data()).flowQuality.tracked);
}

TEST(CvConversions, SameComponentsAndSameMatrix)
{
    EXPECT_EQ(convert(glm::vec3(1.0f, -2.0f, 3.5f)), cv::Vec3f(1.0f, -2.0f, 3.5f));

    const cv::Mat_<double> m = (cv::Mat_<double>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    // glm stores columns while cv::Mat stores rows, so the check multiplies both by one vector
    // instead of comparing elements. A plain element copy would give mᵀ·v.
    const glm::dmat3 g = convertMat3(m);
    // The same linear map: m · v equals g · v.
    const cv::Mat_<double> v = (cv::Mat_<double>(3, 1) << 0.5, -1.0, 2.0);
    const cv::Mat_<double> mv = m * v;
    const glm::dvec3 gv = g * glm::dvec3(0.5, -1.0, 2.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(gv[i], mv(i));
    }
    // A matrix that is not 3×3 throws cv::Exception.
    EXPECT_THROW(convertMat3(cv::Mat_<double>(2, 3, 0.0)), cv::Exception);
}

} // namespace
} // namespace wn::math
