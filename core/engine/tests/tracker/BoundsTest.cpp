// Track bounds and refine intervals over a table of clips and keyframes.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "wn/detail/tracker/Bounds.h"
#include "wn/detail/tracker/MergeAndWrite.h"

namespace wn::detail::tracker {
namespace {

// INT_MAXIMUM as target means "run forward as far as possible"; INT_MINIMUM means "backward".
constexpr int INT_MAXIMUM = std::numeric_limits<int>::max();
constexpr int INT_MINIMUM = std::numeric_limits<int>::min();

// One row: track from `start` toward `target` inside `clip` with these keyframes. `expected` is
// nullopt when no track should run.
struct BoundsCase {
    int start;
    int target;
    RefineInterval clip;
    std::vector<int> keyframes;
    std::optional<TrackBounds> expected;
};

// The run ends at the next keyframe, the clip's end or the target, whichever comes first, and no
// track runs when there is no frame to move into.
TEST(TrackBounds, RunsEndBeforeTheNextKeyframeTheClipsEndOrTheTarget)
{
    const RefineInterval clip{0, 99};
    // Examples from the table: forward from 60 with no later keyframe ends at 100, one past the
    // clip's last frame 99; backward from 30 ends at -1. From 10 with keyframe 11 the only step
    // lands on a keyframe, so there is no run. Going forward from INT_MAXIMUM - 10 ends at
    // INT_MAXIMUM itself, not one past.
    const std::vector<BoundsCase> cases = {
        {10, INT_MAXIMUM, clip, {10, 50}, TrackBounds{10, 50}},
        {50, INT_MINIMUM, clip, {10, 50}, TrackBounds{50, 10}},
        {60, INT_MAXIMUM, clip, {10, 50}, TrackBounds{60, 100}},
        {99, INT_MAXIMUM, clip, {10, 50}, std::nullopt},
        {0, INT_MINIMUM, clip, {10, 50}, std::nullopt},
        {10, 12, clip, {10, 11}, std::nullopt}, // one-frame track onto a keyframe
        {10, 12, clip, {10, 12}, TrackBounds{10, 12}},
        {10, 12, clip, {10}, TrackBounds{10, 12}}, // the target limits the run
        {30, INT_MINIMUM, clip, {}, TrackBounds{30, -1}},
        {100, INT_MAXIMUM, clip, {}, std::nullopt}, // start outside the clip
        {-1, INT_MAXIMUM, clip, {}, std::nullopt},
        {100, INT_MINIMUM, clip, {}, std::nullopt},
        // Clips at the ends of the 32-bit frame range: no wrap-around.
        {INT_MAXIMUM - 10,
         INT_MAXIMUM,
         {INT_MAXIMUM - 20, INT_MAXIMUM},
         {},
         TrackBounds{INT_MAXIMUM - 10, INT_MAXIMUM}},
        {INT_MAXIMUM, INT_MINIMUM, {INT_MAXIMUM - 20, INT_MAXIMUM}, {}, TrackBounds{INT_MAXIMUM, INT_MAXIMUM - 21}},
        {INT_MINIMUM + 10,
         INT_MINIMUM,
         {INT_MINIMUM, INT_MINIMUM + 20},
         {},
         TrackBounds{INT_MINIMUM + 10, INT_MINIMUM}},
        {0, INT_MAXIMUM, {INT_MINIMUM, INT_MAXIMUM}, {}, TrackBounds{0, INT_MAXIMUM}},
    };
    for (BoundsCase const& c : cases) {
        // The target and clip are first turned into a directed range, which getTrackBounds then
        // shortens at keyframes.
        const TrackBounds range = directedRange(c.start, c.target, c.clip);
        EXPECT_EQ(getTrackBounds(c.start, c.target, range, c.keyframes), c.expected)
            << "start " << c.start << " target " << c.target;
    }
}

TEST(TrackBounds, ReportCountsDoNotOverflowAcrossTheWholeFrameRange)
{
    // The full int range spans 2^32 - 1 = 4294967295 frames, which does not fit in an int. A
    // backward range {50, 10} counts 40, the same as forward.
    EXPECT_EQ(reportCount({INT_MINIMUM, INT_MAXIMUM}), 4294967295ul);
    EXPECT_EQ(reportCount({50, 10}), 40ul);
}

TEST(RefineIntervals, AroundAFrame)
{
    struct Case {
        int frame;
        std::vector<int> keyframes;
        std::vector<RefineInterval> expected;
    };
    const RefineInterval clip{0, 99};
    // The interval runs between the keyframes around the frame; a frame on a keyframe gets both
    // neighbouring intervals. Adjacent keyframes (49, 50, 51) leave nothing to refine, and
    // keyframes outside 0..99 are ignored, so {-5, 50, 52} around 50 keeps only {50, 52}.
    const std::vector<Case> cases = {
        {30, {10, 50}, {{10, 50}}},
        {50, {10, 50, 90}, {{10, 50}, {50, 90}}},
        {50, {49, 50, 51}, {}},
        {10, {10, 50}, {{10, 50}}},
        {5, {10, 50}, {}}, // no keyframe before
        {60, {10, 50}, {}}, // none after
        {30, {-5, 50}, {}}, // one outside the clip
        {50, {-5, 50, 52}, {{50, 52}}},
        {INT_MAXIMUM - 1, {INT_MINIMUM, INT_MAXIMUM}, {}}, // both outside the clip
    };
    for (Case const& c : cases) {
        EXPECT_EQ(getRefineIntervals(c.frame, clip, c.keyframes), c.expected) << "frame " << c.frame;
    }
    // Keyframes at both int extremes still yield one interval, from any frame inside, including
    // the upper end.
    EXPECT_EQ(getRefineIntervals(0, {INT_MINIMUM, INT_MAXIMUM}, {INT_MINIMUM, INT_MAXIMUM}),
              (std::vector<RefineInterval>{{INT_MINIMUM, INT_MAXIMUM}}));
    EXPECT_EQ(getRefineIntervals(INT_MAXIMUM, {INT_MINIMUM, INT_MAXIMUM}, {INT_MINIMUM, INT_MAXIMUM}),
              (std::vector<RefineInterval>{{INT_MINIMUM, INT_MAXIMUM}}));
}

TEST(RefineIntervals, OfTheWholeClip)
{
    const RefineInterval clip{0, 99};
    // Consecutive in-clip keyframe pairs with at least one frame between them: 10 and 11 are
    // adjacent, so the first interval is {11, 20}.
    EXPECT_EQ(getRefineIntervals(clip, {10, 11, 20, 40}), (std::vector<RefineInterval>{{11, 20}, {20, 40}}));
    EXPECT_EQ(getRefineIntervals(clip, {-10, 20, 40, 120}), (std::vector<RefineInterval>{{20, 40}}));
    EXPECT_TRUE(getRefineIntervals(clip, {}).empty());
    EXPECT_TRUE(getRefineIntervals(clip, {20}).empty());
    EXPECT_TRUE(getRefineIntervals(clip, {-20, 120}).empty());
    EXPECT_EQ(getRefineIntervals({INT_MINIMUM, INT_MAXIMUM}, {INT_MINIMUM, INT_MAXIMUM}),
              (std::vector<RefineInterval>{{INT_MINIMUM, INT_MAXIMUM}}));
}

TEST(TransposeTransforms, TurnsPerTransformListsIntoPerFrameLists)
{
    const glm::mat4 a(1.0f), b(2.0f), c(3.0f), d(4.0f), e(5.0f), f(6.0f);
    // Two lists of three transforms become three lists of two: list i takes entry i from each
    // input.
    EXPECT_EQ(transposeTransforms({{a, b, c}, {d, e, f}}),
              (std::vector<std::vector<glm::mat4>>{{a, d}, {b, e}, {c, f}}));
    EXPECT_TRUE(transposeTransforms({}).empty());
}

} // namespace
} // namespace wn::detail::tracker
