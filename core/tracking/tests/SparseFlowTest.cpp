// Following corners by forward-backward flow: images shifted by known amounts, predicted starts, the
// inclusive survival bounds and the OpenCL answer of a machine without OpenCL.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "GrayImages.h"
#include "corners/Gpu.h"
#include "corners/SparseFlow.h"
#include "face_testing/LogCapture.h"
#include "wn/precalc/GpuDefault.h"

namespace corners {
namespace {

using trackingtest::texturedGray;
using wn::math::FeatureInfo;

// The matrix maps a source pixel (x, y) to (x + dx, y + dy), so each feature's true position in
// the result is its start plus the shift. Bicubic sampling keeps fractional shifts smooth, and
// reflected borders keep the edges textured.
cv::Mat_<unsigned char> shifted(cv::Mat_<unsigned char> const& image, float dx, float dy)
{
    const cv::Matx23f shift(1.0f, 0.0f, dx, 0.0f, 1.0f, dy);
    cv::Mat_<unsigned char> moved;
    cv::warpAffine(image, moved, shift, image.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
    return moved;
}

// Features on a lattice, id 100 + index, quality its index.
std::vector<FeatureInfo> lattice(int x0, int x1, int y0, int y1, int step)
{
    std::vector<FeatureInfo> features;
    for (int y = y0; y <= y1; y += step)
        for (int x = x0; x <= x1; x += step) {
            // Ids start at 100, so a later test finds a survivor's input feature as features[id -
            // 100].
            const auto i = static_cast<std::uint32_t>(features.size());
            features.push_back({100u + i, float(x), float(y), float(i)});
        }
    return features;
}

// Same survivors, positions and flow qualities, bit for bit.
void expectSameFlow(std::vector<FeatureInfo> const& actual, std::vector<FeatureInfo> const& expected)
{
    // Sizes are compared first so the loop never indexes past the expected list. The fields after
    // that are compared with exact float equality, bit for bit.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].flowQuality.forwardBackwardError, expected[i].flowQuality.forwardBackwardError);
        EXPECT_EQ(actual[i].flowQuality.flowError, expected[i].flowQuality.flowError);
    }
}

TEST(SparseFlow, EmptyListRunsNoFlow)
{
    // Empty images would make the flow throw.
    EXPECT_TRUE(moveFeaturesBySparseFlow({}, {}, {}, false, {}, {}).empty());
}

// The whole image moves by (3.25, -2.5). At least 90% of the lattice must survive. Each survivor
// must lie within 0.1 px of its true spot, keep its input quality, and have a forward-backward
// error under 0.05.
TEST(SparseFlow, FollowsAShiftedImageKeepingIdsQualitiesAndOrder)
{
    const cv::Mat_<unsigned char> from = texturedGray(200, 150, 11, 5.0f);
    const cv::Mat_<unsigned char> to = shifted(from, 3.25f, -2.5f);
    const std::vector<FeatureInfo> features = lattice(20, 180, 20, 130, 10);
    const std::vector<FeatureInfo> moved = moveFeaturesBySparseFlow(from, to, features, false, {}, {});

    // This uses integer division. The 17 by 12 lattice has 204 points, and 204 * 9 / 10 = 183 must
    // survive.
    ASSERT_GE(moved.size(), features.size() * 9 / 10);
    std::size_t i = 0;
    for (FeatureInfo const& m : moved) {
        // The scan only moves forward, so each survivor is matched to its source only while input
        // order is kept.
        while (features[i].id != m.id)
            ++i; // input order, a subset
        EXPECT_EQ(m.quality, features[i].quality);
        EXPECT_NEAR(m.x, features[i].x + 3.25f, 0.1f) << m.id;
        EXPECT_NEAR(m.y, features[i].y - 2.5f, 0.1f) << m.id;
        EXPECT_TRUE(m.flowQuality.tracked);
        EXPECT_LT(m.flowQuality.forwardBackwardError, 0.05f);
        EXPECT_LE(m.flowQuality.flowError, MAX_FLOW_ERROR);
        ++i;
    }
}

TEST(SparseFlow, RunsOpenCvsFlowForwardThenBackward)
{
    // Two plain calls of OpenCV's flow with the settings of the flow, and the survival rule on them.
    const cv::Mat_<unsigned char> from = texturedGray(160, 120, 14, 4.0f);
    const cv::Mat_<unsigned char> to = shifted(from, -4.5f, 2.25f);
    const std::vector<FeatureInfo> features = lattice(5, 155, 5, 115, 6);
    std::vector<cv::Point2f> prev;
    for (FeatureInfo const& f : features)
        prev.emplace_back(f.x, f.y);
    detail::FlowPasses passes;
    std::vector<float> backError;
    const cv::Size window(21, 21);
    // Forward pass with a 21x21 window, maxLevel 4, TERM_CRIT, no flags and a minimum eigenvalue
    // of 1e-4. The settings {21, 13} given below must reproduce this same call.
    cv::calcOpticalFlowPyrLK(from, to, prev, passes.next, passes.status, passes.error, window, 4, TERM_CRIT, 0, 1e-4);
    // The backward pass runs from the forward results back into the first image. Its end points
    // and statuses feed the survival check.
    cv::calcOpticalFlowPyrLK(to, from, passes.next, passes.back, passes.backStatus, backError, window, 4, TERM_CRIT, 0,
                             1e-4);
    // collectSurvivors applies the distance limit for this frame size to both passes. Its output
    // is the reference answer the flow under test must match exactly.
    const std::vector<FeatureInfo> expected =
        detail::collectSurvivors(features, passes, detail::flowDistanceLimit(from.rows, from.cols));

    expectSameFlow(moveFeaturesBySparseFlow(from, to, features, false, {}, {21, 13}), expected);
}

TEST(SparseFlow, AnyNumberOfPointsGetsThePlainPassesResults)
{
    // Points are followed in groups: counts around the group size, with and without predicted
    // starts, against two plain calls over the whole list. Some points lie outside the image or in
    // a flat area, where the passes fail.
    cv::Mat_<unsigned char> from = texturedGray(160, 120, 16, 4.0f);
    // The flat grey rectangle gives the passes no texture to lock onto, so points inside it can
    // fail.
    from(cv::Rect(100, 70, 50, 40)).setTo(128);
    const cv::Mat_<unsigned char> to = shifted(from, 1.75f, -2.5f);
    const cv::Size window(21, 21);
    const OptflowSettings settings{21, 13};
    // The counts bracket the group size named above, and 1 covers a single point.
    for (int count : {1, 31, 32, 33, 64, 97}) {
        std::vector<FeatureInfo> features;
        std::vector<cv::Point2f> prev;
        std::vector<glm::vec2> predicted;
        for (int i = 0; i < count; ++i) {
            // x is (37 i mod 180) - 10 + 0.3 and y is (53 i mod 140) - 10. x runs from -9.7 to
            // 169.3 over a 160-wide image and y from -10 to 129 over a 120-high one, so some
            // points start outside.
            features.push_back({std::uint32_t(i), float((i * 37) % 180 - 10) + 0.3f, float((i * 53) % 140 - 10), 0.0f});
            prev.emplace_back(features.back().x, features.back().y);
            predicted.emplace_back(features.back().x + 2.0f, features.back().y - 2.0f);
        }
        for (bool withPrediction : {false, true}) {
            detail::FlowPasses passes;
            std::vector<float> backError;
            const int flags = withPrediction ? cv::OPTFLOW_USE_INITIAL_FLOW : 0;
            // With OPTFLOW_USE_INITIAL_FLOW, OpenCV reads the output vectors as starting guesses.
            // The forward pass starts at the predictions, and the backward pass starts at the
            // original points.
            if (withPrediction) {
                for (glm::vec2 p : predicted)
                    passes.next.emplace_back(p.x, p.y);
                passes.back = prev;
            }
            cv::calcOpticalFlowPyrLK(from, to, prev, passes.next, passes.status, passes.error, window, 4, TERM_CRIT,
                                     flags, 1e-4);
            cv::calcOpticalFlowPyrLK(to, from, passes.next, passes.back, passes.backStatus, backError, window, 4,
                                     TERM_CRIT, flags, 1e-4);
            const std::vector<FeatureInfo> expected =
                detail::collectSurvivors(features, passes, detail::flowDistanceLimit(from.rows, from.cols));
            SCOPED_TRACE(testing::Message() << count << " points, predicted " << withPrediction);
            expectSameFlow(moveFeaturesBySparseFlow(from, to, features, false,
                                                    withPrediction ? predicted : std::vector<glm::vec2>{}, settings),
                           expected);
            // At 97 points at least one reference point must fail, so the failure path is really
            // compared.
            if (count == 97) {
                EXPECT_LT(expected.size(), features.size());
            }
        }
    }
}

// The shift is 120 px with 11x11 windows, and the assertion says fewer than a quarter of unaided
// results land within 0.1 px. Predictions placed 1 px right and 0.5 px low let at least 90%
// converge to within 0.05 px.
TEST(SparseFlow, PredictedPointsStartTheForwardPassAndStartPointsTheBackwardPass)
{
    // 120 pixels with small windows: too far for the pyramid alone.
    const cv::Mat_<unsigned char> from = texturedGray(400, 200, 12, 5.0f);
    const cv::Mat_<unsigned char> to = shifted(from, 120.0f, 0.0f);
    const std::vector<FeatureInfo> features = lattice(20, 250, 20, 180, 10);
    const OptflowSettings small{11, 11};
    std::vector<glm::vec2> predicted;
    for (FeatureInfo const& f : features)
        predicted.emplace_back(f.x + 121.0f, f.y + 0.5f);

    const std::vector<FeatureInfo> unaided = moveFeaturesBySparseFlow(from, to, features, false, {}, small);
    std::size_t unaidedRight = 0;
    for (FeatureInfo const& m : unaided)
        unaidedRight += std::abs(m.x - (features[m.id - 100].x + 120.0f)) < 0.1f ? 1 : 0;
    EXPECT_LT(unaidedRight, features.size() / 4);

    // The GPU flag changes nothing when points are predicted.
    const std::vector<FeatureInfo> aided = moveFeaturesBySparseFlow(from, to, features, true, predicted, small);
    ASSERT_GE(aided.size(), features.size() * 9 / 10);
    for (FeatureInfo const& m : aided) {
        EXPECT_NEAR(m.x, features[m.id - 100].x + 120.0f, 0.05f) << m.id;
        EXPECT_NEAR(m.y, features[m.id - 100].y, 0.05f) << m.id;
    }

    // A prediction list whose length differs from the feature list throws invalid_argument. Images
    // of different sizes, 300 against 400 wide, reach OpenCV and throw cv::Exception.
    EXPECT_THROW(moveFeaturesBySparseFlow(from, to, features, false, {predicted.front()}, small),
                 std::invalid_argument);
    EXPECT_THROW(moveFeaturesBySparseFlow(from, to(cv::Rect(0, 0, 300, 200)), features, false, {}, small),
                 cv::Exception);
}

// Steps a -> b -> c, and back to a, through one cache: the pyramid of b built for the first step
// serves the second, every step gives the result of a flow without cache, and an image of the same
// size in another buffer or other windows get pyramids of their own.
TEST(SparseFlow, PyramidCacheServesEachFrameOfAStepwiseRunOnce)
{
    const cv::Mat_<unsigned char> a = texturedGray(160, 120, 15, 4.0f);
    const cv::Mat_<unsigned char> b = shifted(a, 2.5f, -1.25f);
    const cv::Mat_<unsigned char> c = shifted(b, 3.0f, 1.75f);
    const std::vector<FeatureInfo> features = lattice(10, 150, 10, 110, 8);
    const OptflowSettings settings{21, 13};
    const cv::Size window(21, 21);

    // The assertions show the cache keyed by image buffer and window size. The a->b step fills it,
    // and the b->c step must take b's pyramid from it.
    FlowPyramidCache cache;
    const std::vector<FeatureInfo> ab = moveFeaturesBySparseFlow(a, b, features, false, {}, settings, cache);
    expectSameFlow(ab, moveFeaturesBySparseFlow(a, b, features, false, {}, settings));
    // The data pointer of b's level 0 is recorded so the next step can show that b's pyramid was
    // not rebuilt.
    const unsigned char* builtForB = cache.pyramidOf(b, window).front().data;

    const std::vector<FeatureInfo> bc = moveFeaturesBySparseFlow(b, c, ab, false, {}, settings, cache);
    expectSameFlow(bc, moveFeaturesBySparseFlow(b, c, ab, false, {}, settings));
    EXPECT_EQ(cache.pyramidOf(b, window).front().data, builtForB);

    // a left the cache when c came in.
    expectSameFlow(moveFeaturesBySparseFlow(c, a, bc, false, {}, settings, cache),
                   moveFeaturesBySparseFlow(c, a, bc, false, {}, settings));

    const cv::Mat_<unsigned char> copyOfB = b.clone();
    EXPECT_NE(cache.pyramidOf(copyOfB, window).front().data, builtForB);
    std::vector<cv::Mat> wider;
    // This builds a reference pyramid for a 31x31 window at maxLevel 4 with derivatives. The
    // cache's level 0 for that window must equal it exactly, both in values and in size.
    cv::buildOpticalFlowPyramid(b, wider, cv::Size(31, 31), 4, true);
    EXPECT_EQ(cv::norm(cache.pyramidOf(b, cv::Size(31, 31)).front(), wider.front(), cv::NORM_INF), 0.0);
    EXPECT_EQ(cache.pyramidOf(b, cv::Size(31, 31)).front().size(), wider.front().size());
}

// The limit is the square root of the pixel count over 64. For 1920x1080 that is sqrt(2073600) =
// 1440, and 1440 / 64 = 22.5. For 40x40 the formula gives 0.625, yet the expected value is 1.
TEST(SparseFlow, DistanceLimitGrowsWithTheFrame)
{
    EXPECT_DOUBLE_EQ(detail::flowDistanceLimit(1080, 1920), 22.5);
    EXPECT_DOUBLE_EQ(detail::flowDistanceLimit(480, 640), std::sqrt(307200.0) / 64.0);
    EXPECT_DOUBLE_EQ(detail::flowDistanceLimit(40, 40), 1.0);
}

TEST(SparseFlow, SurvivorsMeetBothBoundsInclusively)
{
    // nextafter gives the smallest float above each bound, so these cases show both comparisons
    // are <= rather than <.
    const float above = std::nextafter(22.5f, 100.0f);
    const float errorAbove = std::nextafter(MAX_FLOW_ERROR, 100.0f);
    struct Case {
        float backDx;
        std::uint8_t status;
        std::uint8_t backStatus;
        float error;
        bool survives;
    };
    // Each rejected case breaks one condition. The distance or the flow error is one step past its
    // bound, a status is zero, or the distance is NaN, which no comparison passes.
    const Case cases[] = {
        {22.5f, 1, 1, MAX_FLOW_ERROR, true}, // both exactly at their bound
        {above, 1, 1, 0.0f, false},
        {0.0f, 1, 1, errorAbove, false},
        {0.0f, 0, 1, 0.0f, false},
        {0.0f, 1, 0, 0.0f, false},
        {-22.5f, 2, 7, 1.0f, true}, // any non-zero status
        {std::numeric_limits<float>::quiet_NaN(), 1, 1, 0.0f, false},
    };
    std::vector<FeatureInfo> features;
    detail::FlowPasses passes;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // At x = 0 the backward offsets below are exact distances.
        features.push_back({std::uint32_t(50 - i), 0.0f, 50.0f + float(i), 0.5f + float(i)});
        passes.next.emplace_back(10.0f * float(i), 20.0f);
        // The backward point shares the feature's y, so the forward-backward error equals
        // |backDx|, including the -22.5 case.
        passes.back.emplace_back(cases[i].backDx, features.back().y);
        passes.status.push_back(cases[i].status);
        passes.backStatus.push_back(cases[i].backStatus);
        passes.error.push_back(cases[i].error);
    }
    const std::vector<FeatureInfo> survivors = detail::collectSurvivors(features, passes, 22.5);
    // This walks the cases and the survivors together. The survivors must be exactly the passing
    // cases, in input order, each taking its position from passes.next.
    std::size_t s = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].survives)
            continue;
        ASSERT_LT(s, survivors.size());
        FeatureInfo const& m = survivors[s++];
        EXPECT_EQ(m.id, features[i].id);
        EXPECT_EQ(m.quality, features[i].quality);
        EXPECT_EQ(m.x, passes.next[i].x);
        EXPECT_EQ(m.y, passes.next[i].y);
        EXPECT_EQ(m.flowQuality.forwardBackwardError, std::abs(cases[i].backDx));
        EXPECT_EQ(m.flowQuality.flowError, cases[i].error);
        EXPECT_TRUE(m.flowQuality.tracked);
    }
    EXPECT_EQ(s, survivors.size());
}

// Without OpenCL, the context lookup returns nothing and logs exactly one DEBUG line. Both GPU
// switches also report false.
TEST(SparseFlow, WithoutOpenClTheGpuIsNeverUsed)
{
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    EXPECT_FALSE(gpuOclContext());
    EXPECT_EQ(face_testing::LogCapture::messages("DEBUG"), std::vector<std::string>{"No OpenCL is available."});
    EXPECT_FALSE(gpuAvailableForOptflow());
    EXPECT_FALSE(wn::precalc::useGpuDefault());

    const cv::Mat_<unsigned char> from = texturedGray(120, 90, 13, 5.0f);
    const cv::Mat_<unsigned char> to = shifted(from, 1.5f, 1.0f);
    const std::vector<FeatureInfo> features = lattice(20, 100, 20, 70, 10);
    const std::vector<FeatureInfo> onCpu = moveFeaturesBySparseFlow(from, to, features, false, {}, {});
    // A run that asks for the GPU gives the same ids and positions as the CPU run, and OpenCV's
    // OpenCL use is still off afterwards.
    const std::vector<FeatureInfo> asked = moveFeaturesBySparseFlow(from, to, features, true, {}, {});
    ASSERT_EQ(asked.size(), onCpu.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].id, onCpu[i].id);
        EXPECT_EQ(asked[i].x, onCpu[i].x);
        EXPECT_EQ(asked[i].y, onCpu[i].y);
    }
    EXPECT_FALSE(cv::ocl::useOpenCL());
}

} // namespace
} // namespace corners
