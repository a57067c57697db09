// Merging followed and detected corners: the three phases, the threshold, the suppression and the
// limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corners/Merge.h"

namespace corners {
namespace {

using wn::math::FeatureInfo;

std::vector<std::uint32_t> idsOf(std::vector<FeatureInfo> const& features)
{
    std::vector<std::uint32_t> ids;
    for (FeatureInfo const& f : features)
        ids.push_back(f.id);
    return ids;
}

bool sortedByQuality(std::vector<FeatureInfo> const& features)
{
    return std::is_sorted(features.begin(), features.end(),
                          [](FeatureInfo const& a, FeatureInfo const& b) { return a.quality > b.quality; });
}

TEST(MergeFeatureLists, FollowedFirstThenDetectedThenWhatWasBelowTheWeakestDetected)
{
    // The weakest detected quality, 0.1, is the threshold: tracked 4 and 2 wait for the last phase,
    // where 2 finds detected 12 next to it already. Tracked 3 lies next to the stronger tracked 1.
    std::vector<FeatureInfo> tracked = {
        {2, 30.0f, 30.0f, 0.05f}, {1, 5.0f, 5.0f, 0.9f}, {3, 6.0f, 5.0f, 0.8f}, {4, 50.0f, 10.0f, 0.07f}};
    std::vector<FeatureInfo> detected = {{11, 40.0f, 40.0f, 0.1f}, {10, 20.0f, 20.0f, 0.5f}, {12, 31.0f, 31.0f, 0.2f}};
    const std::vector<FeatureInfo> merged = mergeFeatureLists(tracked, detected, {64, 48}, 2);
    EXPECT_EQ(idsOf(merged), (std::vector<std::uint32_t>{1, 10, 12, 11, 4}));
    EXPECT_TRUE(sortedByQuality(tracked));
    EXPECT_TRUE(sortedByQuality(detected));
    EXPECT_EQ(merged[0].x, 5.0f);
}

TEST(MergeFeatureLists, WithoutDetectedFeaturesEveryFollowedOneInsideComesFirst)
{
    std::vector<FeatureInfo> tracked = {{1, 5.0f, 5.0f, 0.0f},   {2, -0.5f, 5.0f, 0.9f}, {3, 5.0f, 47.5f, 0.9f},
                                        {4, 63.0f, 47.0f, 0.2f}, {5, 63.2f, 0.0f, 0.9f}, {6, 10.0f, 10.0f, -1.0f},
                                        {7, 0.0f, 0.0f, 0.1f}};
    std::vector<FeatureInfo> none;
    const std::vector<FeatureInfo> merged = mergeFeatureLists(tracked, none, {64, 48}, 1);
    // 2, 3 and 5 lie outside the image; 6 has a negative quality, below the threshold 0, and comes
    // in the last phase all the same.
    EXPECT_EQ(idsOf(merged), (std::vector<std::uint32_t>{4, 7, 1, 6}));

    std::vector<FeatureInfo> empty1, empty2;
    EXPECT_TRUE(mergeFeatureLists(empty1, empty2, {64, 48}, 1).empty());
}

TEST(MergeFeatureLists, LastPhaseGivesTiesToTheDetectedFeature)
{
    // 10001 detected features: the threshold is the 10000th strongest, so the weakest (id 10000)
    // and the tracked features below the threshold meet in the last phase.
    std::vector<FeatureInfo> detected;
    for (std::uint32_t i = 0; i <= 10000; ++i)
        detected.push_back({i, float(3 * (i % 100)), float(3 * (i / 100)), 1.0f - float(i) * 1e-5f});
    const float weakest = detected.back().quality;
    const float x = detected.back().x;
    const float y = detected.back().y;
    // Tie next to the weakest: the detected one enters first. A stronger tracked feature next to a
    // free spot enters before it.
    std::vector<FeatureInfo> tracked = {
        {20000, x + 1.0f, y, weakest}, {20001, 380.0f, 10.0f, weakest}, {20002, 350.0f, 11.0f, weakest + 1e-6f}};
    const std::vector<FeatureInfo> merged = mergeFeatureLists(tracked, detected, {400, 400}, 1);
    ASSERT_EQ(merged.size(), 10003u);
    EXPECT_EQ(merged[10000].id, 20002u);
    EXPECT_EQ(merged[10001].id, 10000u);
    EXPECT_EQ(merged[10002].id, 20001u);
    EXPECT_EQ(std::count_if(merged.begin(), merged.end(), [](auto const& f) { return f.id == 20000u; }), 0);
}

TEST(MergeFeatureLists, StopsAtFiftyThousand)
{
    // 60000 distinct pixels with radius 0: all could enter, the strongest 50000 do.
    std::vector<FeatureInfo> tracked;
    for (std::uint32_t i = 0; i < 60000; ++i)
        tracked.push_back({i, float(i % 300), float(i / 300), float(i)});
    std::vector<FeatureInfo> detected;
    const std::vector<FeatureInfo> merged = mergeFeatureLists(tracked, detected, {300, 200}, 0);
    ASSERT_EQ(merged.size(), MAX_MERGED_FEATURES);
    EXPECT_EQ(merged.front().id, 59999u);
    EXPECT_EQ(merged.back().id, 10000u);
}

} // namespace
} // namespace corners
