// Feature storages: adding and tracking features, the layout of the full storage and what the
// forgetting storage keeps.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FeatureFixtures.h"

namespace tracking::features {
namespace {

using detail::FrameData;
using trackingtest::addDetected;
using trackingtest::addTracked;
using trackingtest::distanceOf;
using trackingtest::flowErrorOf;
using trackingtest::pointOf;
using trackingtest::qualityOf;

// Pairs a run name with a factory taking a frame range, so each TEST_P runs once per storage type.
struct StorageKind {
    std::string name;
    std::function<std::shared_ptr<Storage>(frame_t, frame_t)> make;
};

class EveryStorage : public testing::TestWithParam<StorageKind> {
protected:
    // Each test gets a fresh storage over frames 0..100. at() reads view 0 through the const
    // localAt overload.
    std::shared_ptr<Storage> storage = GetParam().make(0, 100);
    FrameData const& at(frame_t frame) { return std::as_const(storage->data()).localAt(0, frame); }
};

// addNew merges by id into the frame's ascending list, so 3 and 9 interleave with 2 and 7.
// Existing features keep their enabled flag and status, and new ones start enabled and NEW. Track
// indices are appended, so 3 and 9 get base and base + 1, while 2 and 7 keep 0 and 1.
TEST_P(EveryStorage, AddNewMergesNewFeaturesByIdAndLeavesTheOthersAlone)
{
    addDetected(*storage, 0, 5, {2, 7});
    storage->data().localAt(0, 5).enabled[1] = false; // feature 7
    storage->data().localAt(0, 5).statuses[0] = PointStatus::INLIER; // feature 2
    const std::uint64_t base = storage->data().global().size();
    ASSERT_EQ(base, 2u);

    addDetected(*storage, 0, 5, {3, 9});

    FrameData const& record = at(5);
    EXPECT_EQ(record.ids, (std::vector<std::int32_t>{2, 3, 7, 9}));
    EXPECT_EQ(record.points, (std::vector<glm::vec2>{pointOf(2), pointOf(3), pointOf(7), pointOf(9)}));
    EXPECT_EQ(record.qualities, (std::vector<float>{qualityOf(2), qualityOf(3), qualityOf(7), qualityOf(9)}));
    EXPECT_EQ(record.flowErrors, (std::vector<float>{flowErrorOf(2), flowErrorOf(3), flowErrorOf(7), flowErrorOf(9)}));
    EXPECT_EQ(record.backtrackDistances,
              (std::vector<float>{distanceOf(2), distanceOf(3), distanceOf(7), distanceOf(9)}));
    EXPECT_EQ(record.enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(record.statuses,
              (std::vector<PointStatus>{PointStatus::INLIER, PointStatus::NEW, PointStatus::NEW, PointStatus::NEW}));
    EXPECT_EQ(record.globalIndices, (std::vector<std::uint64_t>{0, base, 1, base + 1}));

    detail::GlobalFeatureData const& global = storage->data().global();
    // The global per-track arrays stay in creation order (2, 7, 3, 9), unlike the frame's id
    // order.
    EXPECT_EQ(global.faceIds, (std::vector<std::uint64_t>{1002, 1007, 1003, 1009}));
    EXPECT_EQ(global.firstFrames, (std::vector<frame_t>{5, 5, 5, 5}));
    EXPECT_EQ(global.surfacePoints[3], trackingtest::surfacePointOf(9));
}

// The source is filled by hand with marker values of 9. The target's enabled flags and track
// indices come from the source for the chosen ids, and statuses become TRACKED. Points, qualities,
// flow errors and distances come from the tracking call, not from the source.
TEST_P(EveryStorage, SetTrackedTakesEnabledBitAndTrackFromTheSource)
{
    FrameData& source = storage->data().localAt(0, 5);
    source.ids = {1, 4, 7};
    source.points = {pointOf(1), pointOf(4), pointOf(7)};
    source.qualities = {9, 9, 9};
    source.flowErrors = {9, 9, 9};
    source.backtrackDistances = {9, 9, 9};
    source.enabled = {true, false, true};
    source.statuses = {PointStatus::INLIER, PointStatus::OUTLIER, PointStatus::NEW};
    source.globalIndices = {10, 11, 12};

    addTracked(*storage, 0, 5, 6, {4, 7});

    FrameData const& target = at(6);
    EXPECT_EQ(target.ids, (std::vector<std::int32_t>{4, 7}));
    EXPECT_EQ(target.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(target.globalIndices, (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(target.statuses, (std::vector<PointStatus>{PointStatus::TRACKED, PointStatus::TRACKED}));
    EXPECT_EQ(target.points, (std::vector<glm::vec2>{pointOf(4) + glm::vec2(1, 0), pointOf(7) + glm::vec2(1, 0)}));
    EXPECT_EQ(target.qualities, (std::vector<float>{qualityOf(4), qualityOf(7)}));
    EXPECT_EQ(target.flowErrors, (std::vector<float>{flowErrorOf(4), flowErrorOf(7)}));
    EXPECT_EQ(target.backtrackDistances, (std::vector<float>{distanceOf(4), distanceOf(7)}));
}

// Tracked 1 and 4 merge with 2, detected at frame 6, into id order. Each keeps its track index, so
// 1 is 0, 2 is 2 and 4 is 1, and only 2 stays NEW.
TEST_P(EveryStorage, TrackedFeaturesMergeWithFeaturesDetectedAtTheTarget)
{
    addDetected(*storage, 0, 5, {1, 4});
    addDetected(*storage, 0, 6, {2});
    addTracked(*storage, 0, 5, 6, {1, 4});
    EXPECT_EQ(at(6).ids, (std::vector<std::int32_t>{1, 2, 4}));
    EXPECT_EQ(at(6).globalIndices, (std::vector<std::uint64_t>{0, 2, 1}));
    EXPECT_EQ(at(6).statuses, (std::vector<PointStatus>{PointStatus::TRACKED, PointStatus::NEW, PointStatus::TRACKED}));
}

// An empty id list is a no-op even when the other lists hold one entry each. addNew creates no
// track, and setTracked leaves frame 6 empty.
TEST_P(EveryStorage, EmptyIdListsChangeNothing)
{
    addDetected(*storage, 0, 5, {3});
    storage->addNew(0, 5, {trackingtest::surfacePointOf(8)}, {1008}, {}, {pointOf(8)}, {0.1f}, {0.2f}, {0.3f});
    storage->setTracked(0, 5, 6, {}, {}, {}, {}, {});
    EXPECT_EQ(storage->data().global().size(), 1u);
    EXPECT_EQ(at(5).ids, (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(at(6).empty());
}

// Input the callers never give is refused before anything changes. The range's ends are used so
// that the forgetting storage drops nothing in between.
TEST_P(EveryStorage, BadInputIsRefusedBeforeAnythingChanges)
{
    addDetected(*storage, 0, 0, {2, 7});
    addDetected(*storage, 0, 100, {2, 9});
    // Copies of both end frames are taken now and compared after every failed call.
    const FrameData before0 = at(0);
    const FrameData before100 = at(100);
    const std::size_t tracks = storage->data().global().size();
    const wn::geo::SurfacePoint sp = trackingtest::surfacePointOf(1);
    const glm::vec2 p = pointOf(1);

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each case breaks one precondition. For addNew, ids must be new to the frame and strictly
    // ascending. Every per-feature list must have one entry per id. For setTracked, ids must be in
    // the source, ascending, and absent from the target.
    const Case cases[] = {
        {"addNew of a held id",
         [&] {
             addDetected(*storage, 0, 0, {3, 7});
         }},
        {"addNew out of order",
         [&] {
             addDetected(*storage, 0, 0, {4, 3});
         }},
        {"addNew twice the same id",
         [&] {
             addDetected(*storage, 0, 0, {4, 4});
         }},
        {"addNew with a surface point short",
         [&] {
             storage->addNew(0, 0, {sp}, {1, 2}, {3, 4}, {p, p}, {0, 0}, {0, 0}, {0, 0});
         }},
        {"addNew with a measure short",
         [&] {
             storage->addNew(0, 0, {sp, sp}, {1, 2}, {3, 4}, {p, p}, {0, 0}, {0}, {0, 0});
         }},
        {"setTracked of an id the source lacks",
         [&] {
             // Frame 0 holds 2 and 7, so 3 is missing. The valid 2 must not reach frame 100 before
             // 3 is refused.
             addTracked(*storage, 0, 0, 100, {2, 3});
         }},
        {"setTracked past the source's last id", [&] { addTracked(*storage, 0, 0, 100, {8}); }},
        {"setTracked out of order",
         [&] {
             addTracked(*storage, 0, 0, 100, {7, 2});
         }},
        {"setTracked of an id held at the target", [&] { addTracked(*storage, 0, 0, 100, {2}); }},
        {"setTracked with a point short", [&] { storage->setTracked(0, 0, 100, {7}, {}, {0}, {0}, {0}); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), std::invalid_argument);
        // Both end frames are checked after every case, so a partial write to either source or
        // target would show.
        for (auto const& [frame, before] : {std::pair<frame_t, FrameData const&>{0, before0}, {100, before100}}) {
            EXPECT_EQ(at(frame).ids, before.ids);
            EXPECT_EQ(at(frame).points, before.points);
            EXPECT_EQ(at(frame).statuses, before.statuses);
            EXPECT_EQ(at(frame).globalIndices, before.globalIndices);
        }
        EXPECT_EQ(storage->data().global().size(), tracks);
    }
}

// The storage has one view, so view 1 is out of range at the start, middle and end of the range.
// Reads and writes both throw, and the failed writes create no track.
TEST_P(EveryStorage, ViewPastTheViewCountIsOutOfRange)
{
    for (const frame_t frame : {0, 50, 100}) {
        EXPECT_THROW(storage->data().localAt(1, frame), std::out_of_range) << frame;
        EXPECT_THROW(addDetected(*storage, 1, frame, {1}), std::out_of_range) << frame;
    }
    EXPECT_EQ(storage->data().global().size(), 0u);
}

// Instantiates every TEST_P for the full and the forgetting storage, and names each run by
// StorageKind::name.
INSTANTIATE_TEST_SUITE_P(
    Storages, EveryStorage,
    testing::Values(StorageKind{"Full", [](frame_t from, frame_t to) { return trackingtest::fullStorage(from, to); }},
                    StorageKind{"Forgetting",
                                [](frame_t from, frame_t to) { return trackingtest::forgettingStorage(from, to); }}),
    [](testing::TestParamInfo<StorageKind> const& info) { return info.param.name; });

// The range {20, 10} runs backward, and offsets count from 20. Frame 20 is offset 0, frame 10 is
// offset 10, and 11 frames are held. Frames outside 10..20 are not accessible, and localAt on them
// throws out_of_range.
TEST(FullStorageData, BackwardRangeCountsFromItsFirstFrame)
{
    FullStorageData data(2, {20, 10});
    EXPECT_EQ(data.frameCount(), 11u);
    EXPECT_EQ(data.offsetOf(20), 0);
    EXPECT_EQ(data.offsetOf(10), 10);
    for (const frame_t frame : {20, 15, 10})
        EXPECT_TRUE(data.accessibleAt(frame)) << frame;
    for (const frame_t frame : {21, 9})
        EXPECT_FALSE(data.accessibleAt(frame)) << frame;
    EXPECT_THROW(data.localAt(0, 21), std::out_of_range);
    EXPECT_THROW(data.localAt(0, 9), std::out_of_range);

    // Every (view, frame) has a record of its own.
    for (frame_t frame = 10; frame <= 20; ++frame)
        for (std::uint64_t view = 0; view < 2; ++view)
            data.localAt(view, frame).ids = {frame * 10 + static_cast<std::int32_t>(view)};
    // This reads back every record after all were written. Two (view, frame) pairs sharing one
    // record would show as overwritten.
    for (frame_t frame = 10; frame <= 20; ++frame)
        for (std::uint64_t view = 0; view < 2; ++view)
            EXPECT_EQ(std::as_const(data).localAt(view, frame).ids,
                      (std::vector<std::int32_t>{frame * 10 + static_cast<std::int32_t>(view)}));
}

// The range {7, 7} holds frame 7 alone, and its neighbours on both sides are inaccessible.
TEST(FullStorageData, OneFrameRangeHoldsThatFrameOnly)
{
    FullStorageData data(1, {7, 7});
    EXPECT_EQ(data.frameCount(), 1u);
    EXPECT_TRUE(data.accessibleAt(7));
    EXPECT_FALSE(data.accessibleAt(6));
    EXPECT_FALSE(data.accessibleAt(8));
}

// Marks frame f of a storage by detecting feature f there.
void mark(Storage& storage, std::uint64_t view, frame_t frame)
{
    // Detects feature f at frame f, so a frame's ids tell which frame the record belongs to.
    addDetected(storage, view, frame, {frame});
}

// This forgetting storage keeps the two range ends plus two more frames, and the read-only and
// writable lookups must behave alike. Frame 5 is read after 6 is created and is still the one
// dropped when 7 comes, so eviction follows creation order, not use.
TEST(ForgettingStorageData, KeepsTheRangeEndsAndTheMostRecentlyCreatedFrames)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only lookups" : "writable lookups");
        const auto storage = trackingtest::forgettingStorage(0, 100);
        StorageDataI& data = storage->data();
        auto lookup = [&](frame_t frame) -> FrameData const& {
            return readOnly ? std::as_const(data).localAt(0, frame) : data.localAt(0, frame);
        };
        mark(*storage, 0, 0);
        mark(*storage, 0, 100);
        mark(*storage, 0, 5);
        mark(*storage, 0, 6);
        EXPECT_EQ(lookup(5).ids, (std::vector<std::int32_t>{5})); // reading a held frame keeps it
        mark(*storage, 0, 7); // drops 5, the oldest created
        EXPECT_EQ(lookup(6).ids, (std::vector<std::int32_t>{6}));
        EXPECT_EQ(lookup(7).ids, (std::vector<std::int32_t>{7}));

        EXPECT_TRUE(lookup(5).empty()); // created again, empty, dropping 6
        EXPECT_TRUE(lookup(6).empty());
        EXPECT_EQ(lookup(0).ids, (std::vector<std::int32_t>{0}));
        EXPECT_EQ(lookup(100).ids, (std::vector<std::int32_t>{100}));
        // Tracks outlive their frames: the five marks made five tracks even though frames 5 and 6
        // lost their records.
        EXPECT_EQ(data.global().size(), 5u);
        // Unlike the full storage, accessibleAt answers true for a frame far outside 0..100.
        EXPECT_TRUE(data.accessibleAt(5000));
    }
}

// With three views, a lookup through any view creates the frame for all views. Frames are dropped
// whole: once 7 exists, frame 6 keeps all three records and frame 5 has none.
TEST(ForgettingStorageData, ViewsOfAFrameAreKeptAndDroppedTogether)
{
    const auto storage = trackingtest::forgettingStorage(0, 100, 3);
    for (const frame_t frame : {5, 6})
        for (std::uint64_t view = 0; view < 3; ++view)
            addDetected(*storage, view, frame, {frame * 10 + static_cast<std::int32_t>(view)});
    for (const frame_t frame : {5, 6})
        for (std::uint64_t view = 0; view < 3; ++view)
            EXPECT_EQ(storage->data().localAt(view, frame).ids,
                      (std::vector<std::int32_t>{frame * 10 + static_cast<std::int32_t>(view)}));

    EXPECT_TRUE(storage->data().localAt(2, 7).empty()); // creates frame 7 for every view
    for (std::uint64_t view = 0; view < 3; ++view)
        EXPECT_EQ(storage->data().localAt(view, 6).ids,
                  (std::vector<std::int32_t>{60 + static_cast<std::int32_t>(view)}));
    for (std::uint64_t view = 0; view < 3; ++view)
        EXPECT_TRUE(storage->data().localAt(view, 5).empty());
}

// Frame 4 is an end of the one-frame range, so ten later frames cycling through the ring leave its
// record in place.
TEST(ForgettingStorageData, OneFrameRangeServesThatFrameFromItsEnds)
{
    const auto storage = trackingtest::forgettingStorage(4, 4);
    mark(*storage, 0, 4);
    for (frame_t frame = 10; frame < 20; ++frame)
        mark(*storage, 0, frame);
    EXPECT_EQ(storage->data().localAt(0, 4).ids, (std::vector<std::int32_t>{4}));
}

// The target's creation drops the source from the ring: everything taken from the source must have
// been copied before.
TEST(ForgettingStorageData, TrackingIntoAFrameThatEvictsTheSource)
{
    // The ring holds 5 and 6. Feature 2 is disabled at 5 so the copied enabled flags can be seen
    // at 7, after 5 itself is gone.
    const auto storage = trackingtest::forgettingStorage(0, 100);
    addDetected(*storage, 0, 5, {1, 2, 3});
    storage->data().localAt(0, 5).enabled[1] = false;
    mark(*storage, 0, 6); // ring: {5, 6}

    addTracked(*storage, 0, 5, 7, {1, 2, 3});

    FrameData const& target = storage->data().localAt(0, 7);
    EXPECT_EQ(target.ids, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(target.enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(target.globalIndices, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(storage->data().localAt(0, 6).ids, (std::vector<std::int32_t>{6})); // 5 was the one dropped
}

// Zero views or a depth of zero are refused with invalid_argument.
TEST(ForgettingStorageData, NeedsAViewAndADepth)
{
    EXPECT_THROW(ForgettingStorageData(0, {0, 10}, 2), std::invalid_argument);
    EXPECT_THROW(ForgettingStorageData(1, {0, 10}, 0), std::invalid_argument);
}

TEST(FrameData, MoveAssignmentLeavesTheSourceEmpty)
{
    const auto storage = trackingtest::fullStorage(0, 1);
    addDetected(*storage, 0, 0, {4, 5});
    FrameData& source = storage->data().localAt(0, 0);
    FrameData target;
    target = std::move(source);
    EXPECT_EQ(target.ids, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(target.enabled.size(), 2u);
    // Every one of the eight per-feature vectors of the moved-from record must be empty, not only
    // ids.
    EXPECT_TRUE(source.ids.empty() && source.points.empty() && source.qualities.empty() && source.flowErrors.empty() &&
                source.backtrackDistances.empty() && source.enabled.empty() && source.statuses.empty() &&
                source.globalIndices.empty());
}

// OneViewStorage is bound to view 1 of a two-view storage, and its calls omit the view argument.
// They write nothing to view 0, and mutAt returns a selection on view 1 that reads the tracked
// point given here.
TEST(OneViewStorage, WorksOnItsBoundView)
{
    const auto storage = trackingtest::fullStorage(0, 3, 2);
    OneViewStorage second(storage, 1);
    second.addNew(0, {trackingtest::surfacePointOf(3)}, {1003}, {3}, {pointOf(3)}, {0.5f}, {0.0f}, {0.0f});
    second.setTracked(0, 1, {3}, {pointOf(4)}, {0.5f}, {0.25f}, {0.125f});
    EXPECT_TRUE(storage->data().localAt(0, 0).empty());
    EXPECT_EQ(storage->data().localAt(1, 1).ids, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(second.mutAt(1).withIds({3}).points2d(), (std::vector<glm::vec2>{pointOf(4)}));
    EXPECT_EQ(second.mutAt(1).view, 1u);
}

} // namespace
} // namespace tracking::features
