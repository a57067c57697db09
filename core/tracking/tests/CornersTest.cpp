// Corner lists: indexing, filtering by flags and filling from feature records.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tracking/corner_trackers/Corners.h"

namespace tracking::corners {
namespace {

// Every list holds distinct values, so a list that gets out of step with the ids shows up in the
// checks.
CornersAndProperties threeCorners()
{
    CornersAndProperties corners;
    corners.ids = {4, 8, 15};
    corners.points = {{1, 2}, {3, 4}, {5, 6}};
    corners.qualities = {0.1f, 0.2f, 0.3f};
    corners.flowErrors = {1.5f, 2.5f, 3.5f};
    corners.backtrackDistances = {0.25f, 0.5f, 0.75f};
    return corners;
}

TEST(CornersAndProperties, FlagsKeepTheFlaggedCornersWithAllTheirLists)
{
    const CornersAndProperties corners = threeCorners();
    // A flag vector selects the same entries from all five lists at once.
    const CornersAndProperties kept = corners[std::vector<bool>{true, false, true}];
    EXPECT_EQ(kept.ids, (std::vector<int>{4, 15}));
    EXPECT_EQ(kept.points, (std::vector<glm::vec2>{{1, 2}, {5, 6}}));
    EXPECT_EQ(kept.qualities, (std::vector<float>{0.1f, 0.3f}));
    EXPECT_EQ(kept.flowErrors, (std::vector<float>{1.5f, 3.5f}));
    EXPECT_EQ(kept.backtrackDistances, (std::vector<float>{0.25f, 0.75f}));

    const CornersAndProperties none = corners[std::vector<bool>(3, false)];
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none.points.empty() && none.qualities.empty() && none.flowErrors.empty() &&
                none.backtrackDistances.empty());
    // Filtering out everything yields an empty list whose iteration is empty.
    EXPECT_TRUE(none.begin() == none.end());

    // A flag vector whose length differs from the corner count is refused.
    EXPECT_THROW(corners[std::vector<bool>(2, true)], std::invalid_argument);
}

TEST(CornersAndProperties, IndexAndIterationGiveEachCornerByReference)
{
    CornersAndProperties corners = threeCorners();
    // An index gives a reference into the lists, so these writes change corners itself.
    corners[1].flowError = 9.0f;
    corners[2].point.x = -5.0f;
    std::vector<int> ids;
    std::vector<float> flowErrors;
    // CornerRef<false> is the writable reference. The loop reads back the value written at index
    // 1.
    for (CornerRef<false> corner : corners) {
        ids.push_back(corner.id);
        flowErrors.push_back(corner.flowError);
    }
    EXPECT_EQ(ids, (std::vector<int>{4, 8, 15}));
    EXPECT_EQ(flowErrors, (std::vector<float>{1.5f, 9.0f, 3.5f}));
    EXPECT_EQ(std::as_const(corners)[2].point, glm::vec2(-5, 6));
    // Index 3 is one past the three corners.
    EXPECT_THROW(corners[3], std::out_of_range);

    // A list shorter than the ids is never read past.
    corners.backtrackDistances.pop_back();
    // Index 2 is still within the ids but past the shortened list, so it is refused.
    EXPECT_THROW(corners[2], std::out_of_range);

    EXPECT_EQ(Corners().size(), 0u);
    const CornersAndProperties empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(CornersAndProperties, AddCornerDataAppendsRecordsWithTheirFlowMeasures)
{
    CornersAndProperties corners = threeCorners();
    // Reserving grows capacity without changing the size.
    detail::reserveCorners(corners, 10);
    EXPECT_GE(corners.backtrackDistances.capacity(), 10u);
    ASSERT_EQ(corners.size(), 3u);

    // Forward-backward distance 0.125 first, flow error 6.5 second.
    const wn::math::FeatureInfo record(77, 12.5f, 30.25f, 0.9f, wn::math::FlowQuality{0.125f, 6.5f, true});
    // The appended id is the argument 1234, not the record's 77.
    detail::addCornerData(corners, record, 1234);

    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners.ids, (std::vector<int>{4, 8, 15, 1234}));
    EXPECT_EQ(corners.points.back(), glm::vec2(12.5f, 30.25f));
    EXPECT_EQ(corners.qualities.back(), 0.9f);
    EXPECT_EQ(corners.flowErrors.back(), 6.5f);
    EXPECT_EQ(corners.backtrackDistances.back(), 0.125f);
    // Earlier entries are left as they were.
    EXPECT_EQ(corners.flowErrors[1], 2.5f);
}

} // namespace
} // namespace tracking::corners
