// Selections: which features a walk visits, the per-track reads and the two writes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "FeatureFixtures.h"
#include "tracking/features/Selection.h"

namespace tracking::features {
namespace {

using trackingtest::addDetected;
using trackingtest::addTracked;
using trackingtest::pointOf;

using Ids = std::vector<std::int32_t>;

// The ids of the selection's own view and frame are read through the const localAt overload, then
// passed through selectFrom. The result is exactly the ids the selection visits, in its order.
Ids idsOf(Selection const& selection)
{
    return selection.selectFrom(
        std::as_const(selection.storageData()).localAt(selection.view(), selection.frame()).ids);
}

// withIds keeps only ids the frame holds, so 5 (absent at frame 4) is skipped without error. A
// list out of ascending order, 5 then 3, throws invalid_argument. An empty list selects nothing,
// and no list selects every feature of the frame.
TEST(Selection, IdListVisitsTheIdsTheFrameHoldsInOrder)
{
    const auto storage = trackingtest::fullStorage(0, 10);
    addDetected(*storage, 0, 4, {1, 3, 8, 9});
    const Selection selection = OneViewStorage(storage, 0).mutAt(4).withIds({3, 5, 8});
    EXPECT_EQ(idsOf(selection), (Ids{3, 8}));
    EXPECT_EQ(selection.count(), 2u);
    EXPECT_EQ(selection.points2d(), (std::vector<glm::vec2>{pointOf(3), pointOf(8)}));
    EXPECT_EQ(Selection(storage->data(), 0, 4, Ids{}).count(), 0u);
    EXPECT_EQ(idsOf(Selection(storage->data(), 0, 4)), (Ids{1, 3, 8, 9}));
    EXPECT_THROW(Selection(storage->data(), 0, 4, Ids{5, 3}), std::invalid_argument);
}

// Each track is judged by its first frame against the run's range 10..40. FROM picks the track
// born at 10, TO the one born at 40, MID the one born inside, and inverted takes the complement.
// Detection runs in the order 10, 40, 17, yet the expected lists stay in id order.
TEST(Selection, FrameTypeClassifiesTracksByTheirFirstFrame)
{
    // Run from 10 to 40: tracks born at 10 (id 1), at 17 (id 2) and at 40 (id 3), all tracked to 17.
    const auto storage = trackingtest::fullStorage(10, 40);
    addDetected(*storage, 0, 10, {1});
    addDetected(*storage, 0, 40, {3});
    addDetected(*storage, 0, 17, {2});
    addTracked(*storage, 0, 10, 17, {1});
    addTracked(*storage, 0, 40, 17, {3});

    struct Case {
        FrameType type;
        bool inverted;
        Ids expected;
    };
    const Case cases[] = {
        {FrameType::MID, false, {2}},    {FrameType::MID, true, {1, 3}}, {FrameType::FROM, false, {1}},
        {FrameType::FROM, true, {2, 3}}, {FrameType::TO, false, {3}},    {FrameType::TO, true, {1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.type) << (c.inverted ? " inverted" : ""));
        // The arguments after the frame are the id list, the enabled filter and the status filter,
        // all left unset, then the frame type and the inversion flag.
        const Selection selection(storage->data(), 0, 17, std::nullopt, std::nullopt, std::nullopt, c.type, c.inverted);
        EXPECT_EQ(idsOf(selection), c.expected);
    }
}

// Per-track values are reached through each feature's track, not its slot in the frame. Frame 1
// lists 2, 7, 9 in id order although tracks 7 and 9 (indices 0 and 1) were created before 2, and
// firstFrames gives 1 for 2 and 0 for the others.
TEST(Selection, PerTrackReadsFollowTheFeaturesTracks)
{
    const auto storage = trackingtest::fullStorage(0, 10);
    addDetected(*storage, 0, 0, {7, 9}); // tracks 0, 1
    addDetected(*storage, 0, 1, {2}); // track 2
    addTracked(*storage, 0, 0, 1, {7, 9});
    const Selection selection(storage->data(), 0, 1);
    EXPECT_EQ(idsOf(selection), (Ids{2, 7, 9}));
    EXPECT_EQ(selection.faceIds(), (std::vector<std::uint64_t>{1002, 1007, 1009}));
    EXPECT_EQ(selection.firstFrames(), (std::vector<frame_t>{1, 0, 0}));
    EXPECT_EQ(selection.points3d(),
              (std::vector<wn::geo::SurfacePoint>{trackingtest::surfacePointOf(2), trackingtest::surfacePointOf(7),
                                                  trackingtest::surfacePointOf(9)}));
    // selectFrom refuses a vector whose length differs from the frame's feature count, here 2
    // against 3.
    EXPECT_THROW(selection.selectFrom(std::vector<float>{1.0f, 2.0f}), std::invalid_argument);
}

// setEnabled writes the mask element by element into the frame's enabled flags, both switching
// features off and switching them back on.
TEST(SelectionMutable, SetEnabledSwitchesBothWays)
{
    const auto storage = trackingtest::fullStorage(0, 10);
    addDetected(*storage, 0, 3, {1, 2, 3, 4});
    const SelectionMutable all(storage->data(), 0, 3);
    all.setEnabled({false, true, false, true});
    EXPECT_EQ(storage->data().localAt(0, 3).enabled, (std::vector<bool>{false, true, false, true}));
    all.setEnabled({true, true, true, true});
    EXPECT_EQ(storage->data().localAt(0, 3).enabled, (std::vector<bool>(4, true)));

    // A mask of another length changes nothing.
    EXPECT_THROW(all.setEnabled({false, false, false}), std::invalid_argument);
    // setInliers with a wrong length throws as well. The checks below find the flags all true and
    // the statuses all NEW, so neither failed call wrote part of its mask.
    EXPECT_THROW(all.setInliers({false}), std::invalid_argument);
    EXPECT_EQ(storage->data().localAt(0, 3).enabled, (std::vector<bool>(4, true)));
    EXPECT_EQ(storage->data().localAt(0, 3).statuses, (std::vector<PointStatus>(4, PointStatus::NEW)));
}

// With the enabled filter on, the selection sees only features 1, 3, 4 and 5, so its masks have
// four entries that map back over the disabled feature 2. setInliers marks those four INLIER or
// OUTLIER, and setEnabled with the same mask turns 3 and 5 off. Feature 2 stays NEW and disabled.
TEST(SelectionMutable, InliersThenEnabledOnTheEnabledSelectionSwitchesOutliersOff)
{
    const auto storage = trackingtest::fullStorage(0, 10);
    addDetected(*storage, 0, 3, {1, 2, 3, 4, 5});
    storage->data().localAt(0, 3).enabled[1] = false; // feature 2 is not solved with

    const SelectionMutable solved(storage->data(), 0, 3, std::nullopt, true);
    const std::vector<bool> inliers{true, false, true, false}; // features 1, 3, 4, 5
    solved.setInliers(inliers);
    solved.setEnabled(inliers);

    detail::FrameData const& record = storage->data().localAt(0, 3);
    EXPECT_EQ(record.enabled, (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(record.statuses,
              (std::vector<PointStatus>{PointStatus::INLIER, PointStatus::NEW, PointStatus::OUTLIER,
                                        PointStatus::INLIER, PointStatus::OUTLIER}));
    // The selection now visits only what stayed on.
    EXPECT_EQ(idsOf(solved), (Ids{1, 4}));
    // A status filter with the enabled filter off still finds the outliers 3 and 5, although both
    // are now disabled.
    const Selection outliers(storage->data(), 0, 3, std::nullopt, false, PointStatus::OUTLIER);
    EXPECT_EQ(idsOf(outliers), (Ids{3, 5}));
}

} // namespace
} // namespace tracking::features
