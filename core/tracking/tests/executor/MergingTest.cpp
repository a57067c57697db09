// Merging a forward and a backward pass: weights from measures, the hand-over interval and its
// widening, bending of runs, blend coefficients, the average path, centring and face arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <testsupport/MatrixDifference.h>

#include "tracking/merging/Merging.h"

namespace tracking::merging {
namespace {

using detail::ClosedInterval;
using Floats = std::vector<float>;
using Doubles = std::vector<double>;

glm::mat4 pose(float degrees, glm::vec3 const& axis, glm::vec3 const& translation)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), translation), glm::radians(degrees), glm::normalize(axis));
}

Floats mergeScalars(Floats const& forward, Doubles const& forwardWeights, Floats const& backward,
                    Doubles const& backwardWeights, double threshold)
{
    return mergeFocalLengths(forward, forwardWeights, backward, backwardWeights, 0.0, threshold);
}

TEST(MergingWeights, PixelFormFollowsTheMeasureCurveOfTheFrameSize)
{
    // The curve written out again: d from the frame size, weight 1 below d / 3, 9 / (m + 8) up to 6d,
    // rescaled so that 6d and beyond weigh 0.
    const double d = 0.6 * std::sqrt(1920.0 * 1080.0 / 100000.0);
    EXPECT_NEAR(d, 2.732, 1e-3);
    const double floor = 9.0 / (6.0 * d + 8.0);
    const auto curve = [&](double g) { return (g - floor) / (1.0 - floor); };
    struct Case {
        double measure;
        double weight;
    };
    const Case cases[] = {
        {0.0, 1.0},
        {d / 3.0 - 1e-9, 1.0},
        {d / 3.0, curve(9.0 / (d / 3.0 + 8.0))},
        {0.95, curve(9.0 / 8.95)}, // between d / 3 and 1 pixel: above 1
        {d, curve(9.0 / (d + 8.0))},
        {6.0 * d - 1e-9, curve(9.0 / (6.0 * d - 1e-9 + 8.0))},
        {6.0 * d, 0.0},
        {100.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    Doubles forward, backward;
    for (Case const& c : cases) {
        forward.push_back(c.measure);
        backward.push_back(c.measure);
    }
    const double threshold = preprocessMeasures(forward, backward, 1920u * 1080u);
    EXPECT_NEAR(threshold, curve(9.0 / (d + 8.0)), 1e-12);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(forward[i], cases[i].weight, 1e-12) << "measure " << cases[i].measure;
        EXPECT_NEAR(backward[i], cases[i].weight, 1e-12) << "measure " << cases[i].measure;
    }
    EXPECT_GT(forward[3], 1.0);

    // Small frames use the floor of 2 pixels: d = 1.2.
    Doubles small{0.39, 0.41}, none;
    preprocessMeasures(small, none, 640u * 480u);
    EXPECT_EQ(small[0], 1.0);
    EXPECT_GT(small[1], 1.0);
}

TEST(MergingWeights, MinMaxFormScalesBothPassesTogether)
{
    Doubles forward{1.0, 2.0, 3.0};
    Doubles backward{5.0, 4.0, 3.0};
    // Sorted: 1 2 3 3 4 5; a third of the way up is the third measure, 3.
    EXPECT_DOUBLE_EQ(preprocessMeasures(forward, backward), 0.5);
    EXPECT_EQ(forward, (Doubles{1.0, 0.75, 0.5}));
    EXPECT_EQ(backward, (Doubles{0.0, 0.25, 0.5}));

    Doubles same{2.0, 2.0};
    Doubles sameToo{2.0};
    EXPECT_EQ(preprocessMeasures(same, sameToo), 1.0);
    EXPECT_EQ(same, (Doubles{1.0, 1.0}));
    EXPECT_EQ(sameToo, (Doubles{1.0}));

    Doubles withNan{1.0, std::numeric_limits<double>::quiet_NaN(), 3.0};
    Doubles empty;
    EXPECT_EQ(preprocessMeasures(withNan, empty), 0.0); // sorted 1, 3, NaN: a third of the way up is 3
    EXPECT_EQ(withNan, (Doubles{1.0, 0.0, 0.0}));

    Doubles noneForward, noneBackward;
    EXPECT_EQ(preprocessMeasures(noneForward, noneBackward), 1.0);
}

TEST(MergingInterval, ForwardWeightsThatRecoverAreCutToTheirRunningMinimum)
{
    // The forward pass loses its weight at frame 2 and seems to recover from frame 3 on; the
    // backward pass gains weight from frame 5.
    Merger<float> merger(Floats(10, 0.0f), {1, 1, 0, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}, Floats(10, 1.0f),
                         {0, 0, 0, 0, 0, 0.3, 1, 1, 1, 1}, 0.0, 0.5);
    EXPECT_EQ(merger.handOverInterval(), (ClosedInterval{4, 6}));
    merger.makeWeightsNonIncreasing();
    EXPECT_EQ(merger.forwardWeights, (Doubles{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(merger.backwardWeights, (Doubles{0, 0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
    EXPECT_EQ(merger.handOverInterval(), (ClosedInterval{2, 4}));

    // Backward weights are cut against frame order.
    Merger<float> backwardDip(Floats(4, 0.0f), Doubles(4, 1.0), Floats(4, 1.0f), {0.5, 0.9, 0.2, 1.0}, 0.0, 0.5);
    backwardDip.makeWeightsNonIncreasing();
    EXPECT_EQ(backwardDip.backwardWeights, (Doubles{0.2, 0.2, 0.2, 1.0}));
}

TEST(MergingInterval, ShortIntervalsGrowToFiveFramesTowardTheSideWithMoreRoom)
{
    struct Case {
        ClosedInterval interval;
        std::uint64_t n;
        ClosedInterval widened;
    };
    const Case cases[] = {
        {{2, 4}, 10, {2, 6}}, // more room after it
        {{7, 8}, 10, {4, 8}}, // more room before it
        {{4, 5}, 10, {3, 7}}, // equal room: after it first
        {{8, 9}, 10, {5, 9}}, {{0, 0}, 10, {0, 4}}, {{0, 0}, 3, {0, 2}}, // the whole list
        {{1, 1}, 2, {0, 1}},  {{0, 0}, 1, {0, 0}},  {{2, 8}, 10, {2, 8}}, // long enough
    };
    for (Case const& c : cases) {
        const ClosedInterval widened = detail::widenInterval(c.interval, c.n);
        EXPECT_EQ(widened, c.widened) << c.interval.lower << ".." << c.interval.upper << " of " << c.n << " became "
                                      << widened.lower << ".." << widened.upper;
    }
}

TEST(MergingInterval, UpperEndPastTheLastFrameStaysOnTheLastFrame)
{
    // The backward pass is below the threshold even at its start, the forward pass weighs to the end.
    Merger<float> merger({0, 1, 2, 3, 4}, Doubles(5, 1.0), {10, 11, 12, 13, 14}, {0, 0, 0, 0, 0.2}, 0.0, 0.5);
    EXPECT_EQ(merger.handOverInterval(), (ClosedInterval{4, 4}));
    // A single hand-over frame: the average path at the last frame.
    const Floats merged = merger.merge();
    ASSERT_EQ(merged.size(), 5u);
    EXPECT_FLOAT_EQ(merged[4], 9.0f);
}

TEST(MergingPaths, SingleHandOverFrameMeetsAtTheAverageWithoutBlending)
{
    // Hand-over at frame 2 alone; each pass keeps full weight up to it.
    const Floats merged = mergeScalars({0, 1, 2, 3, 4}, {1, 1, 0, 0, 0}, {10, 11, 12, 13, 14}, {0, 0, 0, 1, 1}, 0.5);
    EXPECT_EQ(merged, (Floats{0, 1, 7, 13, 14}));

    const glm::vec3 axis(0.2f, 1.0f, -0.3f);
    std::vector<glm::mat4> forward, backward;
    for (int i = 0; i < 5; ++i) {
        forward.push_back(pose(2.0f * float(i), axis, {float(i), 0.0f, -20.0f}));
        backward.push_back(pose(2.0f * float(i) + 8.0f, axis, {float(i), 1.0f, -20.0f}));
    }
    const std::vector<glm::mat4> mats = mergeModelMats(forward, {1, 1, 0, 0, 0}, backward, {0, 0, 0, 1, 1}, 0.0, 0.5);
    ASSERT_EQ(mats.size(), 5u);
    EXPECT_LT(testsupport::maxAbsDifference(mats[2], pose(8.0f, axis, {2.0f, 0.5f, -20.0f})), 1e-5);
    for (int i : {0, 1}) {
        EXPECT_EQ(mats[i], forward[i]);
    }
    for (int i : {3, 4}) {
        EXPECT_EQ(mats[i], backward[i]);
    }
}

TEST(MergingPaths, TwoFramesAreMergedOnBothFrames)
{
    // A single hand-over frame in a list of 2 grows to [0, 1]: each frame keeps its own pass's start.
    EXPECT_EQ(mergeScalars({0, 1}, {1, 0}, {10, 11}, {1, 1}, 0.5), (Floats{0, 11}));
    EXPECT_EQ(mergeScalars({5}, {1}, {7}, {1}, 0.5), (Floats{7}));
    EXPECT_TRUE(mergeScalars({}, {}, {}, {}, 0.5).empty());
}

TEST(MergingPaths, OutsideTheIntervalEachPassIsTakenAsItIsAndInsideNothingJumps)
{
    // Forward drifts up, backward drifts down; the hand-over lies around frame 5 of 12.
    Floats forward, backward;
    Doubles forwardWeights, backwardWeights;
    for (int i = 0; i < 12; ++i) {
        forward.push_back(0.5f * float(i));
        backward.push_back(10.0f - 0.25f * float(i));
        forwardWeights.push_back(std::max(0.0, 1.0 - 0.15 * i));
        backwardWeights.push_back(std::max(0.0, 1.0 - 0.15 * (11 - i)));
    }
    Merger<float> merger(forward, forwardWeights, backward, backwardWeights, 0.0, 0.5);
    merger.makeWeightsNonIncreasing();
    const ClosedInterval interval = merger.handOverInterval();
    ASSERT_LT(interval.lower, interval.upper);
    const Floats merged = mergeScalars(forward, forwardWeights, backward, backwardWeights, 0.5);
    const ClosedInterval widened = detail::widenInterval(interval, 12);
    for (std::uint64_t i = 0; i < 12; ++i) {
        if (i < widened.lower) {
            EXPECT_EQ(merged[i], forward[i]) << i;
        }
        if (i > widened.upper) {
            EXPECT_EQ(merged[i], backward[i]) << i;
        }
    }
    // The bent passes coincide at both ends of the interval, so the result meets each pass there.
    EXPECT_NEAR(merged[widened.lower], forward[widened.lower], 1e-5f);
    EXPECT_NEAR(merged[widened.upper], backward[widened.upper], 1e-5f);
}

TEST(MergingBending, RunsBendByPositionAndByLostWeight)
{
    struct Case {
        Doubles weights;
        Floats bent;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1}, {0, 2, 4, 6, 8}}, // weights do not drop: by position alone
        {{1, 1, 1, 1, 1 - 1e-8}, {0, 2, 4, 6, 8}}, // a drop within the no-weight level
        {{1, 1, 0.5, 0, 0}, {0, 0, 2, 6, 8}}, // fractions 0, 0, 1/4, 3/4, 1
    };
    for (Case const& c : cases) {
        Merger<float> merger(Floats(5, 0.0f), c.weights, Floats(5, 8.0f), Doubles(5, 1.0), 0.0, 0.5);
        merger.tightenUpOnInterval({0, 4});
        EXPECT_EQ(merger.forward, c.bent);
        // The backward pass, already at the forward start value, is bent fully by position toward it.
        EXPECT_EQ(merger.backward, (Floats{0, 2, 4, 6, 8}));
    }
}

TEST(MergingBending, MatricesTurnAboutTheirOwnAxesAndMoveTheirOriginLinearly)
{
    const glm::mat4 start = pose(30.0f, {1.0f, 0.5f, 0.0f}, {1.0f, 2.0f, -10.0f});
    const glm::vec3 localAxis = glm::normalize(glm::vec3(0.3f, -1.0f, 0.4f));
    glm::mat4 target = start * glm::rotate(glm::mat4(1.0f), glm::radians(20.0f), localAxis);
    target[3] = glm::vec4(5.0f, 2.0f, -12.0f, 1.0f);
    Merger<glm::mat4> merger(std::vector<glm::mat4>(5, start), Doubles(5, 1.0), std::vector<glm::mat4>(5, target),
                             Doubles(5, 1.0), 0.0, 0.5);
    merger.tightenUpOnInterval({0, 4});
    for (int i = 0; i < 5; ++i) {
        const float share = float(i) / 4.0f;
        glm::mat4 expected = start * glm::rotate(glm::mat4(1.0f), glm::radians(20.0f * share), localAxis);
        expected[3] = glm::mix(start[3], target[3], share);
        EXPECT_LT(testsupport::maxAbsDifference(merger.forward[i], expected), 2e-5) << i;
    }
}

TEST(MergingCoefficients, RowsFollowTheWeightsAreSmoothedAndEndAtExactlyZeroAndOne)
{
    struct Case {
        ClosedInterval interval;
        Doubles forwardWeights;
        Doubles backwardWeights;
        double base;
        Doubles row;
    };
    const Case cases[] = {
        // Both weights at the base: 0.5 before smoothing.
        {{0, 4}, Doubles(5, 0.3), Doubles(5, 0.3), 0.3, {0.0, 0.375, 0.5, 0.625, 1.0}},
        // (WB − base) / (WF + WB − 2 base) = 0.2 at frames 1 to 3, then smoothed: 0, 0.15, 0.2, 0.4, 1.
        {{0, 4}, Doubles(5, 0.8), Doubles(5, 0.2), 0.0, {0.0, 0.15, 0.2, 0.4, 1.0}},
        // Smoothing reaches the first and last frames; they are set back to 0 and 1.
        {{0, 1}, Doubles(6, 1.0), Doubles(6, 1.0), 0.0, {0.0, 0.75, 1.0, 1.0, 1.0, 1.0}},
        {{4, 5}, Doubles(6, 1.0), Doubles(6, 1.0), 0.0, {0.0, 0.0, 0.0, 0.0, 0.25, 1.0}},
    };
    for (Case const& c : cases) {
        const std::size_t n = c.row.size();
        const Merger<float> merger(Floats(n, 0.0f), c.forwardWeights, Floats(n, 1.0f), c.backwardWeights, c.base, 0.5);
        const cv::Mat_<double> row = merger.calcMergingCoefs(c.interval);
        ASSERT_EQ(row.cols, int(n));
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(row(0, int(i)), c.row[i], 1e-12)
                << "interval " << c.interval.lower << ".." << c.interval.upper << " frame " << i;
        }
    }
}

TEST(MergingCentring, GeometryAwayFromItsOriginBlendsAboutItsCentre)
{
    const std::vector<glm::mat4> forward(5, pose(0.0f, {0, 1, 0}, {0.0f, 0.0f, -20.0f}));
    const std::vector<glm::mat4> backward(5, pose(40.0f, {0, 1, 0}, {0.0f, 0.0f, -20.0f}));
    const Doubles forwardWeights{1, 1, 0, 0, 0};
    const Doubles backwardWeights{0, 0, 0, 1, 1};

    bool centred = true;
    mergeModelMatsWithFixing({-1, -1, -1}, {1, 2, 3}, forward, forwardWeights, backward, backwardWeights, 0.0, 0.5,
                             &centred);
    EXPECT_FALSE(centred);

    const glm::vec3 lo(4, -1, -1), hi(6, 1, 1);
    const std::vector<glm::mat4> merged =
        mergeModelMatsWithFixing(lo, hi, forward, forwardWeights, backward, backwardWeights, 0.0, 0.5, &centred);
    EXPECT_TRUE(centred);
    // At the hand-over frame the box centre lies half way between where the two passes put it.
    const glm::vec4 centre(0.5f * (lo + hi), 1.0f);
    const glm::vec4 expected = 0.5f * (forward[2] * centre + backward[2] * centre);
    EXPECT_LT(glm::length(glm::vec3(merged[2] * centre - expected)), 1e-4f);
    // Blended about the model origin instead, the centre would miss that point.
    const std::vector<glm::mat4> aboutOrigin =
        mergeModelMats(forward, forwardWeights, backward, backwardWeights, 0.0, 0.5);
    EXPECT_GT(glm::length(glm::vec3(aboutOrigin[2] * centre - expected)), 0.1f);

    // Transforms: the model matrix centred, the bone transforms not.
    const std::vector<std::vector<glm::mat4>> transforms = mergeTransforms(
        {forward, forward}, {backward, backward}, forwardWeights, backwardWeights, 0.5, lo, hi, &centred);
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_LT(testsupport::maxAbsDifference(transforms[0][2], merged[2]), 1e-6);
    EXPECT_LT(testsupport::maxAbsDifference(transforms[1][2], pose(20.0f, {0, 1, 0}, {0.0f, 0.0f, -20.0f})), 1e-5);
    EXPECT_TRUE(mergeTransforms({}, {}, {}, {}, 0.5, lo, hi).empty());
}

TEST(MergingFaceArgs, EachArgumentIsMergedInSinglePrecisionAndReturnedAsDouble)
{
    const Doubles forwardWeights{1, 1, 0, 0, 0};
    const Doubles backwardWeights{0, 0, 0, 1, 1};
    std::vector<mw::model::FaceModelArgs> forward, backward;
    for (int i = 0; i < 5; ++i) {
        forward.emplace_back(Doubles{0.1, 0.0}, Doubles{-0.3});
        backward.emplace_back(Doubles{0.1, 1.0}, Doubles{0.7});
    }
    const std::vector<mw::model::FaceModelArgs> merged =
        mergeFaceModelArgs(forward, forwardWeights, backward, backwardWeights, 0.0, 0.5);
    ASSERT_EQ(merged.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(merged[i].globalArgsCount(), 2u);
        ASSERT_EQ(merged[i].patchArgsCount(), 1u);
        EXPECT_EQ(merged[i][0], double(0.1f)) << i;
        EXPECT_NE(merged[i][0], 0.1);
    }
    const double second[] = {0.0, 0.0, 0.5, 1.0, 1.0};
    const double patch[] = {double(-0.3f), double(-0.3f), double(0.5f * (-0.3f + 0.7f)), double(0.7f), double(0.7f)};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(merged[i][1], second[i]) << i;
        EXPECT_NEAR(merged[i][2], patch[i], 1e-7) << i;
        EXPECT_EQ(merged[i][2], double(float(merged[i][2]))) << i;
    }
    EXPECT_TRUE(mergeFaceModelArgs({}, {}, {}, {}, 0.0, 0.5).empty());
    const std::vector<mw::model::FaceModelArgs> noArgs(3);
    EXPECT_EQ(mergeFaceModelArgs(noArgs, {1, 0, 0}, noArgs, {0, 0, 1}, 0.0, 0.5).size(), 3u);
}

TEST(Merging, PassesOfDifferentLengthsAreRefused)
{
    EXPECT_THROW(Merger<float>({1, 2}, {1, 1}, {1}, {1}, 0.0, 0.5), std::invalid_argument);
    EXPECT_THROW(mergeModelMats({glm::mat4(1.0f)}, {1, 1}, {glm::mat4(1.0f)}, {1}, 0.0, 0.5), std::invalid_argument);
}

} // namespace
} // namespace tracking::merging
