// Thinning crowded features: worked lines whose suppression can be followed by hand, the top-up by
// quality, ties, points outside the box and boxes without a usable grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "tracking/features/Thinning.h"
#include "wn/math/FeatureMask.h"

namespace tracking::features {
namespace {

std::vector<std::size_t> keptIndices(std::vector<bool> const& keep)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            kept.push_back(i);
    return kept;
}

// Points on the row y = 0 at x = 0, 1, 2, ..., all of equal quality.
std::vector<glm::vec2> line(std::size_t n)
{
    std::vector<glm::vec2> points;
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(float(i), 0.0f);
    return points;
}

// The suppression written plainly: a fresh grid per probe, every point visited.
std::size_t plainSuppression(wn::math::AABBoxI const& box, std::vector<glm::vec2> const& ordered, std::int64_t columns,
                             std::vector<bool>* kept)
{
    if (columns <= 0)
        return 0;
    const double scale = double(columns) / (double(box.x1) - box.x0);
    cv::Mat grid(int(std::ceil((double(box.y1) - box.y0) * scale)), int(columns), CV_8UC1, cv::Scalar(0));
    std::size_t count = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const float column = float(double(ordered[i].x - float(box.x0)) * scale);
        const float row = float(double(ordered[i].y - float(box.y0)) * scale);
        if (!wn::math::checkNms(grid, row, column))
            continue;
        wn::math::putPoint(grid, row, column, 3);
        ++count;
        if (kept)
            (*kept)[i] = true;
    }
    return count;
}

// Bisection over the grid columns, the suppression and the top-up, step by step.
std::vector<bool> plainThinning(std::vector<glm::vec2> const& points, std::vector<float> const& qualities,
                                wn::math::AABBoxI const& box, std::size_t minCount, std::size_t maxCount)
{
    const std::size_t n = points.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return qualities[a] > qualities[b]; });
    std::vector<glm::vec2> ordered;
    for (const std::size_t i : order)
        ordered.push_back(points[i]);
    std::int64_t first = 1;
    std::int64_t length = std::int64_t(box.x1) - box.x0;
    while (length > 0) {
        const std::int64_t half = length / 2;
        if (plainSuppression(box, ordered, first + half, nullptr) > maxCount) {
            length = half;
        } else {
            first += half + 1;
            length -= half + 1;
        }
    }
    std::vector<bool> kept(n, false);
    std::size_t count = plainSuppression(box, ordered, first - 1, &kept);
    for (std::size_t k = 0; k < n && count < minCount; ++k)
        if (!kept[k]) {
            kept[k] = true;
            ++count;
        }
    std::vector<bool> keep(n);
    for (std::size_t k = 0; k < n; ++k)
        keep[order[k]] = kept[k];
    return keep;
}

TEST(ThinFeatures, UpToTheMaximumKeepsEverything)
{
    // Even points the suppression would never keep.
    const std::vector<glm::vec2> outside(1000, glm::vec2(-5.0f, -5.0f));
    EXPECT_EQ(thinFeatures(outside, std::vector<float>(1000, 1.0f), {0, 0, 10, 10}, 500, 1000),
              std::vector<bool>(1000, true));
    EXPECT_TRUE(thinFeatures({}, {}, wn::math::AABBoxI::none(), 500, 1000).empty());
    EXPECT_THROW(thinFeatures(line(3), {1.0f}, {0, 0, 10, 1}, 1, 2), std::invalid_argument);
}

TEST(ThinFeatures, ChoosesTheFinestGridThatKeepsAtMostTheMaximum)
{
    // 1600 points one pixel apart on a box 2000 wide and 1 high. With g columns a kept point blocks
    // the 3 cells on either side, so every fourth cell up to round(1599 g / 2000) keeps one: the
    // finest grid keeping at most 320 has 1600 columns (scale 0.8), where every fifth point lands on
    // a free cell.
    const std::vector<bool> keep = thinFeatures(line(1600), std::vector<float>(1600, 1.0f), {0, 0, 2000, 1}, 100, 320);
    std::vector<std::size_t> expected;
    for (std::size_t x = 0; x < 1600; x += 5)
        expected.push_back(x);
    EXPECT_EQ(keptIndices(keep), expected);
}

TEST(ThinFeatures, TopsUpToTheMinimumByQualityWithTiesInIndexOrder)
{
    // 1200 points on a line 1200 wide: even the finest grid keeps only every fourth point (300),
    // so the best 200 others are added. Qualities fall along the line in steps of four equal values,
    // so ties decide by index within each step.
    const std::size_t n = 1200;
    std::vector<float> qualities(n);
    for (std::size_t i = 0; i < n; ++i)
        qualities[i] = float(n - i / 4);
    const std::vector<bool> keep = thinFeatures(line(n), qualities, {0, 0, 1200, 1}, 500, 1000);
    std::vector<bool> expected(n, false);
    for (std::size_t x = 0; x < n; x += 4)
        expected[x] = true;
    std::size_t added = 0;
    for (std::size_t x = 0; x < n && added < 200; ++x)
        if (!expected[x]) {
            expected[x] = true;
            ++added;
        }
    EXPECT_EQ(keep, expected);

    // The same points in reverse index order with equal qualities: the suppression starts from the
    // smallest index, now the right end.
    std::vector<glm::vec2> reversed = line(n);
    std::reverse(reversed.begin(), reversed.end());
    const std::vector<bool> keepReversed =
        thinFeatures(reversed, std::vector<float>(n, 2.0f), {0, 0, 1200, 1}, 300, 1000);
    std::vector<std::size_t> expectedReversed;
    for (std::size_t i = 0; i < n; i += 4)
        expectedReversed.push_back(i);
    EXPECT_EQ(keptIndices(keepReversed), expectedReversed);
}

TEST(ThinFeatures, PointsOutsideTheBoxComeBackOnlyThroughTheTopUp)
{
    // 1001 points on one spot inside the box (the suppression keeps the best of them) and 99 strong
    // points outside it: the top-up brings the outside ones first, then the best inside ones.
    std::vector<glm::vec2> points(1001, glm::vec2(10.0f, 10.0f));
    std::vector<float> qualities(1001);
    std::iota(qualities.begin(), qualities.end(), 0.0f); // the last inside point is the best of them
    for (int i = 0; i < 99; ++i) {
        points.emplace_back(-1.0f - float(i), 10.0f);
        qualities.push_back(5000.0f + float(i));
    }
    const std::vector<bool> keep = thinFeatures(points, qualities, {0, 0, 50, 50}, 150, 1000);
    std::vector<std::size_t> expected;
    for (std::size_t i = 1001 - 51; i < 1100; ++i)
        expected.push_back(i); // inside 950 .. 1000 (1000 kept by the suppression) and all 99 outside
    EXPECT_EQ(keptIndices(keep), expected);

    // With the outside points weaker, the suppression's one inside point is all the box gives.
    std::vector<float> weakOutside = qualities;
    for (std::size_t i = 1001; i < 1100; ++i)
        weakOutside[i] = -1.0f;
    const std::vector<bool> keepOne = thinFeatures(points, weakOutside, {0, 0, 50, 50}, 1, 1000);
    EXPECT_EQ(keptIndices(keepOne), std::vector<std::size_t>{1000});
}

TEST(ThinFeatures, BoxesWithoutAUsableGridKeepTheBestByQuality)
{
    // 1100 points with shuffled distinct qualities; the best 500 are kept whenever no grid applies:
    // a one-pixel-wide box so tall that one column keeps more than the maximum, a box without width,
    // and the empty box.
    std::vector<glm::vec2> points;
    for (int i = 0; i < 1100; ++i)
        points.emplace_back(0.0f, 4.0f * float(i));
    std::vector<float> qualities(1100);
    std::iota(qualities.begin(), qualities.end(), 0.0f);
    std::shuffle(qualities.begin(), qualities.end(), std::mt19937(3));
    std::vector<bool> best(1100);
    for (std::size_t i = 0; i < 1100; ++i)
        best[i] = qualities[i] >= 600.0f;

    for (wn::math::AABBoxI const& box : {wn::math::AABBoxI{0, 0, 1, 4400}, wn::math::AABBoxI{0, 0, 0, 4400},
                                         wn::math::AABBoxI{5, 0, 3, 4400}, wn::math::AABBoxI::none()})
        EXPECT_EQ(thinFeatures(points, qualities, box, 500, 1000), best) << box.x0 << " " << box.x1;
}

TEST(ThinFeatures, RandomCrowdsAreThinnedAsByAPlainSuppression)
{
    // Crowds spilling over boxes of several shapes (one without height), with repeated qualities, so
    // that grids of every size are probed, some keeping far more than the maximum; one grid after the
    // other, in grids of the same and of other sizes, without a trace of the ones before.
    std::mt19937 random(11);
    for (wn::math::AABBoxI const& box : {wn::math::AABBoxI{100, 50, 700, 650}, wn::math::AABBoxI{0, 0, 1920, 1080},
                                         wn::math::AABBoxI{10, 10, 40, 900}, wn::math::AABBoxI{0, 5, 300, 5}}) {
        for (const std::size_t n : {1200u, 4000u, 20000u}) {
            std::uniform_real_distribution<float> x(float(box.x0) - 20.0f, float(box.x1) + 20.0f);
            std::uniform_real_distribution<float> y(float(box.y0) - 20.0f, float(box.y1) + 20.0f);
            std::uniform_int_distribution<int> quality(0, 50);
            std::vector<glm::vec2> points;
            std::vector<float> qualities;
            for (std::size_t i = 0; i < n; ++i) {
                // Every other point on half pixels, where grids of one column per pixel round halves.
                if (i % 2 == 0)
                    points.emplace_back(x(random), y(random));
                else
                    points.emplace_back(std::floor(x(random)) + 0.5f, std::floor(y(random)) + 0.5f);
                qualities.push_back(float(quality(random)));
            }
            EXPECT_EQ(thinFeatures(points, qualities, box, 500, 1000), plainThinning(points, qualities, box, 500, 1000))
                << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1 << ", " << n << " points";
        }
    }
}

} // namespace
} // namespace tracking::features
