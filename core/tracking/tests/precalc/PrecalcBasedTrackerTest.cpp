// The analysis-based corner tracker on a small hand-made file: keys, packing and predicates, the
// detection rules at and between the run's ends, following by key, and reading ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

#include "ArchiveContents.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "testsupport/FailureText.h"
#include "tracking/Exceptions.h"
#include "tracking/corner_trackers/PrecalcBasedTracker.h"
#include "wn/precalc/detail/Saver.h"

namespace tracking::corners {
namespace {

using detail::FeatureInfoLists;
using detail::PrecalcDirection;
using wn::math::FeatureInfo;
using wn::math::FeatureInfoList;
using Keys = std::vector<int>;

// Key of an id of the other direction.
int other(std::uint32_t id)
{
    // The subtraction wraps in unsigned arithmetic before the cast, so other(0) is -2147483647,
    // other(5) is -2147483642 and other(2147483648u) is 1. The last of these collides with
    // run-direction id 1, as the packing test expects.
    return static_cast<int>(id - 2147483647u);
}

// A feature whose values tell its id and frame apart.
FeatureInfo feature(std::uint32_t id, int frame, bool followed)
{
    // x depends on id % 50 and y on the frame, so a truncated column is 10 * (id % 50). For
    // example, ids 1, 2 and 10 fall in columns 10, 20 and 100, which the region and mask tests
    // rely on.
    const float x = 10.0f * float(id % 50) + 0.25f;
    return FeatureInfo(id, x, 5.0f * float(frame) + 0.5f, 0.01f * float(id),
                       {0.1f * float(frame), 0.2f * float(id % 7), followed});
}

// Ids per frame of one direction: followed ids, then ids detected there.
using PassIds = std::map<int, std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>;

// Forward pass over frames 0..4 and the backward pass back.
const PassIds FORWARD{
    {0, {{}, {1, 2, 3}}}, {1, {{1, 2}, {10}}}, {2, {{1, 2, 10}, {11}}}, {3, {{1, 10, 11}, {}}}, {4, {{1, 11}, {20}}}};
// Keyed by frame but run from 4 down to 0: 100 is followed to frame 0, 101 is lost after frame 2,
// 102 exists only at 4, and 103 is detected at 1 and followed at 0. In FORWARD, 1 lasts the whole
// pass, 2 is lost after frame 2, 10 runs from 1 to 3 and 11 from 2 to 4.
const PassIds BACKWARD{{4, {{}, {100, 101, 102}}},
                       {3, {{100, 101}, {}}},
                       {2, {{100, 101}, {}}},
                       {1, {{100}, {103}}},
                       {0, {{100, 103}, {}}}};

// Followed ids go first with the followed flag set, then the ids detected there without it.
// pass.at throws for a frame outside 0..4.
FeatureInfoList entryOf(PassIds const& pass, int frame)
{
    FeatureInfoList features;
    for (std::uint32_t id : pass.at(frame).first)
        features.push_back(feature(id, frame, true));
    for (std::uint32_t id : pass.at(frame).second)
        features.push_back(feature(id, frame, false));
    return features;
}

// Each writeFile call numbers a new file in the fixture's folder, so several files in one test
// never overwrite each other.
class PrecalcBasedTrackerTest : public ::testing::Test {
protected:
    // The file of both passes, without the entries of the frames in `missing`.
    std::filesystem::path writeFile(std::set<int> const& missing = {})
    {
        const std::filesystem::path path = folder.path() / ("a" + std::to_string(files++) + ".analysis");
        wn::precalc::detail::Saver saver(precalctest::asBoost(path));
        for (int frame = 0; frame <= 4; ++frame) {
            // A skipped frame loses both its forward and its backward entry.
            if (missing.contains(frame))
                continue;
            // FORWARD is saved with true and BACKWARD with false, so the flag tells the two
            // directions' entries apart in the file.
            EXPECT_TRUE(saver.save(frame, entryOf(FORWARD, frame), true));
            EXPECT_TRUE(saver.save(frame, entryOf(BACKWARD, frame), false));
        }
        return path;
    }

    face_testing::TempFolder folder;
    // Counter behind the file names; it only grows.
    int files = 0;
};

// Counts of "Precalc: loading" lines per frame and direction.
std::map<std::pair<int, std::string>, int> loadsLogged()
{
    // Keyed by frame and by the direction word as it appears in the log line.
    std::map<std::pair<int, std::string>, int> loads;
    for (std::string const& line : face_testing::LogCapture::messages("DEBUG")) {
        char direction[16] = {};
        int frame = 0;
        // %15s stops at whitespace and leaves room for the terminator in the 16-byte buffer. Lines
        // that do not yield both fields are not counted.
        if (std::sscanf(line.c_str(), "Precalc: loading %15s features at frame %d", direction, &frame) == 2)
            ++loads[{frame, direction}];
    }
    return loads;
}

// The lists' first member is the run direction and the second the other direction, as the sources
// vector shows.
TEST(PrecalcPacking, PacksFollowedFeaturesOtherDirectionFirstUnderTheirKeys)
{
    const FeatureInfoLists lists{
        {feature(1, 0, true), feature(2, 0, false), feature(3000000000u, 0, true)},
        {feature(0, 0, true), feature(5, 0, true), feature(7, 0, false), feature(2147483648u, 0, true)}};
    // Only followed features are packed: other-direction ids 0, 5 and 2147483648 under other(),
    // then run-direction ids 1 and 3000000000 cast to int. The unfollowed 2 and 7 are dropped.
    const CornersAndProperties packed = detail::filterAndPackFeatureInfoLists(lists, detail::alwaysTrue);
    // Traced: other(0) = -2147483647, other(5) = -2147483642, other(2147483648u) = 1, then run ids
    // 1 and int(3000000000u) = -1294967296. Keys may repeat and are not sorted across the two
    // parts.
    EXPECT_EQ(packed.ids, (Keys{-2147483647, -2147483642, 1, 1, -1294967296}));
    const std::vector<FeatureInfo> sources{lists.otherDirection[0], lists.otherDirection[1], lists.otherDirection[3],
                                           lists.runDirection[0], lists.runDirection[2]};
    ASSERT_EQ(packed.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(packed.points[i], glm::vec2(sources[i].x, sources[i].y));
        EXPECT_EQ(packed.qualities[i], sources[i].quality);
        EXPECT_EQ(packed.flowErrors[i], sources[i].flowQuality.flowError);
        EXPECT_EQ(packed.backtrackDistances[i], sources[i].flowQuality.forwardBackwardError);
    }
    // A predicate that rejects everything leaves an empty packing.
    EXPECT_EQ(detail::filterAndPackFeatureInfoLists(lists, detail::alwaysFalse).size(), 0u);
    const CornersAndProperties sameOnly = detail::filterAndPackFeatureInfoLists(
        lists, [](FeatureInfo const&, PrecalcDirection direction) { return direction == PrecalcDirection::Same; });
    EXPECT_EQ(sameOnly.ids, (Keys{1, -1294967296}));
}

TEST(PrecalcPacking, SortedKeySearchAnswersAsABisectionInAnyOrderOfQuestions)
{
    // A fixed seed makes every failure repeat with the same keys and questions.
    std::mt19937 random(7);
    // The sizes include no key and a single key, where a bisection has nothing or one value to
    // compare.
    for (std::size_t size : {0, 1, 2, 5, 100, 3000}) {
        std::vector<int> keys;
        std::uniform_int_distribution<int> value(-5000, 5000);
        for (std::size_t i = 0; i < size; ++i)
            keys.push_back(value(random));
        std::sort(keys.begin(), keys.end());
        // The search is built on strictly increasing keys: sorted, with duplicates removed.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // Increasing runs with jumps back, as two lists packed one after the other ask.
        std::vector<int> questions;
        // Four sorted runs of 500 questions in a row, so each new run jumps back to small values.
        // The answers must match std::binary_search whatever the order in which questions are
        // asked.
        for (int run = 0; run < 4; ++run) {
            std::vector<int> part(500);
            for (int& q : part)
                q = value(random);
            std::sort(part.begin(), part.end());
            questions.insert(questions.end(), part.begin(), part.end());
        }
        // Questions below and above every possible key.
        questions.push_back(std::numeric_limits<int>::min());
        questions.push_back(std::numeric_limits<int>::max());
        detail::SortedKeySearch search(keys);
        for (int q : questions)
            ASSERT_EQ(search.contains(q), std::binary_search(keys.begin(), keys.end(), q)) << q << " of " << size;
    }
}

TEST(PrecalcPacking, RegionsAndMasksSeeTheTruncatedPixel)
{
    const std::optional<Roi> region = Roi{0, 10, 20, 30};
    // The cases show that x must truncate into [0, 20) and y into [10, 30). For example, -0.5
    // truncates to 0 and is inside, -1 is outside, and 9.99 truncates to 9 and is outside. NaN,
    // infinity and 1e30 are never inside.
    const std::vector<std::tuple<float, float, bool>> regionCases{
        {0.0f, 10.0f, true},     {19.99f, 29.99f, true}, {20.0f, 15.0f, false}, {5.0f, 30.0f, false},
        {-0.5f, 12.0f, true},    {-1.0f, 12.0f, false},  {5.0f, 9.99f, false},  {NAN, 12.0f, false},
        {5.0f, INFINITY, false}, {1e30f, 12.0f, false}};
    const auto inRegion = detail::roiToPredicate(region);
    for (auto const& [x, y, inside] : regionCases)
        EXPECT_EQ(inRegion(FeatureInfo(1, x, y, 0), PrecalcDirection::Same), inside) << x << ", " << y;
    // Without a region every feature passes, even one at negative coordinates.
    EXPECT_TRUE(detail::roiToPredicate(std::nullopt)(FeatureInfo(1, -5, -5, 0), PrecalcDirection::Same));

    std::vector<std::pair<int, int>> asked;
    // The mask records every question and accepts only row 3, column 7.
    const Mask mask = [&](int row, int column) {
        asked.emplace_back(row, column);
        return row == 3 && column == 7;
    };
    const auto inMask = detail::maskToPredicate(mask);
    // x 7.9 and y 3.2 truncate to column 7 and row 3, so the mask is asked (3, 7) whichever
    // direction the feature has.
    EXPECT_TRUE(inMask(FeatureInfo(1, 7.9f, 3.2f, 0), PrecalcDirection::Opposite));
    // Swapped coordinates ask (7, 3): the row comes from y and the column from x.
    EXPECT_FALSE(inMask(FeatureInfo(1, 3.0f, 7.0f, 0), PrecalcDirection::Same));
    EXPECT_FALSE(inMask(FeatureInfo(1, NAN, 3.0f, 0), PrecalcDirection::Same));
    // Only two questions were recorded, so the NaN feature is rejected before the mask is called.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{3, 7}, {7, 3}}));
    EXPECT_TRUE(detail::maskToPredicate(std::nullopt)(FeatureInfo(1, -5, -5, 0), PrecalcDirection::Same));
}

// Fresh trackers of a forward run from 0 to 3 asked once for a frame.
TEST_F(PrecalcBasedTrackerTest, DetectionKeepsOtherDirectionFeaturesToTheEndsAndSharedOnesFromTheRun)
{
    struct Case {
        bool targetIsKeyframe;
        bool rigid;
        frame_t frame;
        Keys expected;
    };
    // Each case needs a fresh tracker, because a frame's features are handed out once (see the
    // second detect below).
    const std::vector<Case> cases{
        // Between the ends: only the run's direction; features at both ends only with a keyframe target.
        {false, false, 2, {1, 2, 10}},
        {true, true, 2, {2, 10}},
        {true, false, 2, {2, 10}},
        // At `from`: the other direction too, without what both ends share of it.
        {false, false, 0, {other(100), other(103)}},
        {true, true, 0, {other(103)}},
        {true, false, 0, {other(100), other(103)}},
        // At `to`: nothing without a keyframe target; a rigid one gives all but what both ends share,
        // any other only the other direction's features that `from` lacks.
        {false, false, 3, {}},
        {true, true, 3, {other(100), other(101), 10, 11}},
        {true, false, 3, {other(101)}},
    };
    // One loader serves every tracker of the loop.
    wn::precalc::Loader loader(precalctest::asBoost(writeFile()));
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "keyframe " << c.targetIsKeyframe << " rigid " << c.rigid << " frame " << c.frame);
        PrecalcBasedTracker tracker(loader, {0, 3}, c.targetIsKeyframe, c.rigid);
        const CornersAndProperties found = tracker.detect(c.frame, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(found.ids, c.expected);
        // Asking again for the same frame yields nothing: what was returned the first time is used
        // up.
        EXPECT_TRUE(tracker.detect(c.frame, std::nullopt, std::nullopt, std::nullopt).ids.empty());
    }
}

TEST_F(PrecalcBasedTrackerTest, DetectionSkipsExistingCornersAndFeaturesOutsideRegionOrMask)
{
    wn::precalc::Loader loader(precalctest::asBoost(writeFile()));
    // This one tracker runs all three calls, so each call sees what the earlier calls took.
    PrecalcBasedTracker tracker(loader, {0, 4}, false, false);
    // Frame 2 holds followed features 1, 2 and 10 at x 10.25, 20.25 and 100.25.
    const Corners existing{{10, 1}, {{0, 0}, {0, 0}}};
    // Feature 10 is already a corner and 1 lies left of x 15, so only 2 remains.
    EXPECT_TRUE(tracker.detect(2, existing, Roi{15, 0, 200, 100}, std::nullopt).ids == Keys{2});
    const Mask notAt100 = [](int, int column) { return column != 100; };
    // 10 sits in masked column 100 and 2 was returned by the call above, so only 1 is left. The
    // features that were filtered out stayed available.
    EXPECT_EQ(tracker.detect(2, std::nullopt, std::nullopt, notAt100).ids, Keys{1});
    // 10 was skipped twice, never returned, so it is still there now.
    EXPECT_EQ(tracker.detect(2, std::nullopt, std::nullopt, std::nullopt).ids, Keys{10});
}

TEST_F(PrecalcBasedTrackerTest, TrackingLooksTheGivenCornersUpInTheTargetFrame)
{
    wn::precalc::Loader loader(precalctest::asBoost(writeFile()));
    PrecalcBasedTracker tracker(loader, {0, 4}, false, false);
    // Frame 1 has followed 1, 2 (10 detected) and, the other way, followed 100 (103 detected).
    const Corners given{{other(100), other(103), 1, 2, 3, 999}, std::vector<glm::vec2>(6)};
    const CornersAndProperties moved = tracker.track(0, 1, given, std::nullopt);
    // other(103) is only detected at frame 1, 3 and 999 are absent, and 10 was never given. The
    // result is sorted by key, with the negative other-direction keys first.
    EXPECT_EQ(moved.ids, (Keys{other(100), 1, 2}));
    // Point 0 is feature 100 as stored at frame 1, not the given zero point.
    EXPECT_EQ(moved.points[0], glm::vec2(feature(100, 1, true).x, feature(100, 1, true).y));
    EXPECT_EQ(moved.points[2], glm::vec2(feature(2, 1, true).x, feature(2, 1, true).y));
    EXPECT_EQ(moved.flowErrors[1], feature(1, 1, true).flowQuality.flowError);

    const Corners unsorted{{2, other(100), 1}, std::vector<glm::vec2>(3)};
    // Input order does not matter: the keys come back sorted.
    EXPECT_EQ(tracker.track(0, 1, unsorted, std::nullopt).ids, (Keys{other(100), 1, 2}));
    // None of these ids is followed at frame 1: 3 is gone, 10 is only detected there, and 999
    // never exists.
    EXPECT_TRUE(tracker.track(0, 1, Corners{{3, 10, 999}, std::vector<glm::vec2>(3)}, std::nullopt).ids.empty());
}

TEST_F(PrecalcBasedTrackerTest, ABackwardRunUsesTheBackwardEntriesAsItsOwn)
{
    wn::precalc::Loader loader(precalctest::asBoost(writeFile()));
    // From 4 to 0 the backward entries are the run's own, so their ids are kept as keys without
    // other().
    PrecalcBasedTracker tracker(loader, {4, 0}, false, false);
    EXPECT_EQ(tracker.detect(2, std::nullopt, std::nullopt, std::nullopt).ids, (Keys{100, 101}));
    const Corners given{{other(10), 100, 101, 102}, std::vector<glm::vec2>(4)};
    // Forward id 10 is followed at frame 3, so other(10) stays; 102 is not followed at frame 3 and
    // is dropped.
    EXPECT_EQ(tracker.track(4, 3, given, std::nullopt).ids, (Keys{other(10), 100, 101}));
}

TEST_F(PrecalcBasedTrackerTest, AFrameTheFileLacksFailsTheCallThatAsksForIt)
{
    // Neither entry of frame 3 is written.
    const std::filesystem::path path = writeFile({3});
    const std::string missing3 =
        "Analysis file for frame 3 can't be loaded.\nWith error: there is no precalculated data for the current frame";
    wn::precalc::Loader loader(precalctest::asBoost(path));
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    {
        PrecalcBasedTracker tracker(loader, {0, 4}, false, false);
        const Corners held{{1, 2}, std::vector<glm::vec2>(2)};
        // Frame 0 is `from`, so this returns the two other-direction keys other(100) and
        // other(103).
        EXPECT_EQ(tracker.detect(0, std::nullopt, std::nullopt, std::nullopt).size(), 2u);
        EXPECT_EQ(tracker.track(0, 1, held, std::nullopt).size(), 2u);
        EXPECT_EQ(tracker.track(1, 2, held, std::nullopt).size(), 2u); // starts reading frame 3 ahead
        // Other frames first: the failed read ahead is not theirs.
        EXPECT_EQ(tracker.detect(0, std::nullopt, std::nullopt, std::nullopt).size(), 0u);
        // The direct read of frame 3 fails with the loader's message. The repeat gives the same
        // text without another read, since frame 3 is logged only twice in all.
        EXPECT_EQ(testsupport::failureText([&] { tracker.track(2, 3, held, std::nullopt); }), missing3);
        EXPECT_EQ(testsupport::failureText([&] { tracker.track(2, 3, held, std::nullopt); }), missing3);
        // At frame 4 only 1 of {1, 2} is followed. The earlier failure at frame 3 does not stop
        // later frames.
        EXPECT_EQ(tracker.track(3, 4, held, std::nullopt).size(), 1u);
    }
    // Every frame read once, 0 twice (the second time after frame 2), 3 once ahead and once directly
    // (both of its entries each time: they are read at once, though only the forward one is missing).
    const std::map<std::pair<int, std::string>, int> expected{
        {{0, "forward"}, 2},  {{0, "backward"}, 2}, {{1, "forward"}, 1},  {{1, "backward"}, 1}, {{2, "forward"}, 1},
        {{2, "backward"}, 1}, {{3, "forward"}, 2},  {{3, "backward"}, 2}, {{4, "forward"}, 1},  {{4, "backward"}, 1}};
    EXPECT_EQ(loadsLogged(), expected);

    // With a keyframe target, construction succeeds on {0, 2} but throws on {0, 3}, whose end
    // frame the file lacks.
    PrecalcBasedTracker keyframeTarget(loader, {0, 2}, true, true);
    EXPECT_THROW(PrecalcBasedTracker(loader, {0, 3}, true, true), ExecutionException);
}

TEST_F(PrecalcBasedTrackerTest, ReadsOneFrameAheadExceptTheRunsEnd)
{
    const std::filesystem::path path = writeFile();
    face_testing::LogCapture::install();
    // The frame read ahead is the one after `from`. In {0, 1} and {2, 1} that frame is `to`
    // itself, and nothing is read ahead.
    for (auto const& [range, expected] :
         std::vector<std::pair<tracking::detail::FrameRange, std::map<std::pair<int, std::string>, int>>>{
             {{0, 4}, {{{1, "forward"}, 1}, {{1, "backward"}, 1}}},
             {{4, 1}, {{{3, "backward"}, 1}, {{3, "forward"}, 1}}},
             {{0, 1}, {}},
             {{2, 1}, {}}}) {
        SCOPED_TRACE(::testing::Message() << range.from << " to " << range.to);
        face_testing::LogCapture::clear();
        {
            wn::precalc::Loader loader(precalctest::asBoost(path));
            // Cleared again after the loader is built, so only the tracker's reads are counted.
            face_testing::LogCapture::clear();
            // Destroyed at once: the read ahead is waited for before the reader goes.
            PrecalcBasedTracker tracker(loader, range, false, false);
        }
        // The braces end the tracker and the loader before the log is read.
        EXPECT_EQ(loadsLogged(), expected);
    }
}

} // namespace
} // namespace tracking::corners
