// The image-based corner tracker on synthetic clips: its frame cache, detection with and without a
// region, following against the true motion, and the 2-D mask decorator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ClipProvider.h"
#include "ScriptedCornerTracker.h"
#include "corners/CornerQuality.h"
#include "face_testing/LogCapture.h"
#include "testsupport/FailureText.h"
#include "threading/Fiber.h"
#include "tracking/Exceptions.h"
#include "tracking/corner_trackers/CachingImageLoader.h"
#include "tracking/corner_trackers/ImageBasedTracker.h"
#include "tracking/corner_trackers/Mask2dFilter.h"
#include "tracking/features/Thinning.h"

namespace tracking::corners {
namespace {

using detail::CachingImageLoader;
using trackingtest::ClipProvider;

std::set<frame_t> cachedOf(CachingImageLoader const& loader)
{
    const std::vector<frame_t> frames = loader.cachedFrames();
    return {frames.begin(), frames.end()};
}

cv::Mat_<unsigned char> detectionImage(clip::Scene const& scene, frame_t frame)
{
    return wn::math::preprocessInputImageForPrecalc(scene.render(frame), wn::math::ImageInputMode::LINEAR_RGB);
}

bool sameImage(cv::Mat const& a, cv::Mat const& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(CachingImageLoader, KeepsTheRangeEndsAndTheFramesAroundTheLastOneAdded)
{
    const clip::Scene scene = clip::movingPlaneClip(64, 48, 201, 1u);
    ClipProvider provider(scene);
    CachingImageLoader loader(provider, {0, 200}, cv::Size(64, 48));
    for (const frame_t frame : {0, 200, 99, 101, 102, 103})
        loader.preloadImageAt(frame);
    EXPECT_EQ(cachedOf(loader), (std::set<frame_t>{0, 200, 101, 102, 103}));
    loader.preloadImageAt(100);
    EXPECT_EQ(cachedOf(loader), (std::set<frame_t>{0, 98 + 2, 101, 102, 200}));
    // A frame cached already removes nothing and is not loaded again.
    loader.preloadImageAt(102);
    EXPECT_EQ(cachedOf(loader), (std::set<frame_t>{0, 100, 101, 102, 200}));
    EXPECT_EQ(provider.loadsOf(102), 1);
    // A frame that left the cache is loaded again.
    ASSERT_TRUE(loader.loadImageAt(103));
    EXPECT_EQ(provider.loadsOf(103), 2);
}

TEST(CachingImageLoader, PreparesFramesOfEitherInputMode)
{
    const clip::Scene scene = clip::movingPlaneClip(96, 72, 3, 2u);
    for (const auto mode : {wn::math::ImageInputMode::LINEAR_RGB, wn::math::ImageInputMode::GRAYSCALE}) {
        ClipProvider provider(scene, mode);
        CachingImageLoader loader(provider, {0, 2}, cv::Size(96, 72));
        const std::optional<cv::Mat> image = loader.loadImageAt(1);
        ASSERT_TRUE(image);
        cv::Mat raw = scene.render(1);
        if (mode == wn::math::ImageInputMode::GRAYSCALE)
            cv::cvtColor(raw, raw, cv::COLOR_RGB2GRAY);
        EXPECT_TRUE(sameImage(*image, wn::math::preprocessInputImageForPrecalc(raw, mode)));
    }
}

TEST(CachingImageLoader, FrameThatCannotBeLoadedIsNotAskedForAgainWhileCached)
{
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    const clip::Scene scene = clip::movingPlaneClip(64, 48, 10, 3u);
    ClipProvider provider(scene);
    provider.missing = {5};
    CachingImageLoader loader(provider, {0, 9}, cv::Size(64, 48));
    EXPECT_FALSE(loader.loadImageAt(5));
    EXPECT_FALSE(loader.loadImageAt(5));
    EXPECT_EQ(provider.loadsOf(5), 1);
    EXPECT_EQ(face_testing::LogCapture::messages("WARN"), std::vector<std::string>{"Couldn't load an input image"});
}

// A frame of another size than the run's, an empty one included, fails the call that loads it with
// both sizes and is not kept, so the next call asks for it again; a prefetch of it fails quietly.
TEST(CachingImageLoader, FramesOfAnotherSizeFailWithBothSizes)
{
    const clip::Scene scene = clip::movingPlaneClip(64, 48, 10, 4u);
    ClipProvider provider(scene);
    provider.resized = {{5, cv::Size(32, 24)}, {6, cv::Size(128, 96)}};
    provider.blank = {7};
    CachingImageLoader loader(provider, {0, 9}, cv::Size(64, 48));
    const std::vector<std::pair<frame_t, std::string>> cases{
        {5, "Image of frame 5 (32x24) doesn't match image format (64x48)."},
        {6, "Image of frame 6 (128x96) doesn't match image format (64x48)."},
        {7, "Image of frame 7 (0x0) doesn't match image format (64x48)."}};
    for (auto const& [frame, text] : cases) {
        EXPECT_THROW(loader.preloadImageAt(frame), tracking::ExecutionException);
        EXPECT_EQ(testsupport::failureText([&] { (void)loader.loadImageAt(frame); }), text);
        EXPECT_EQ(provider.loadsOf(frame), 2);
        EXPECT_NO_THROW(loader.prefetchImageAt(frame));
        EXPECT_FALSE(cachedOf(loader).contains(frame));
    }
    EXPECT_TRUE(loader.loadImageAt(4));
}

// A prefetch keeps only failures of the std::exception family: the forced unwinding of a job fiber
// whose provider suspends it passes through, so the job's body does not go on after it.
TEST(CachingImageLoader, PrefetchLetsAFibersForcedUnwindingPass)
{
    const clip::Scene scene = clip::movingPlaneClip(64, 48, 10, 5u);
    ClipProvider provider(scene);
    CachingImageLoader loader(provider, {0, 9}, cv::Size(64, 48));
    bool wentOn = false;
    {
        threading::Fiber job([&](threading::Fiber::Suspender& suspend) {
            provider.onLoad = [&](frame_t) { suspend(); };
            loader.prefetchImageAt(3);
            wentOn = true;
        });
        job.resume(); // suspended inside the provider
    }
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(provider.loadsOf(3), 1);
}

TEST(CachingImageLoader, ManyLoadersPreparingAtOnceAllFinish)
{
    // Far more preparations queued at once than the default pool has workers; each preparation runs
    // parallel loops on the default pool and waits for them, which must never wait behind queued
    // preparations. A deadlock ends the test program rather than hanging it.
    const clip::Scene scene = clip::movingPlaneClip(640, 480, 2, 5u);
    ClipProvider provider(scene);
    provider.rendered(0);
    provider.rendered(1);
    std::vector<std::unique_ptr<CachingImageLoader>> loaders;
    auto finished = std::async(std::launch::async, [&] {
        for (unsigned i = 0; i < 3 * threading::CONCURRENCY_LEVEL + 8; ++i) {
            loaders.push_back(
                std::make_unique<CachingImageLoader>(provider, tracking::detail::FrameRange{0, 1}, cv::Size(640, 480)));
            loaders.back()->preloadImageAt(0);
            loaders.back()->preloadImageAt(1);
        }
        std::size_t prepared = 0;
        for (auto& loader : loaders)
            prepared += loader->loadImageAt(1) ? 1 : 0;
        return prepared;
    });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fputs("frame preparations wait for each other\n", stderr);
        std::_Exit(1);
    }
    EXPECT_EQ(finished.get(), loaders.size());
}

TEST(CachingImageLoader, DestructionWaitsForRunningPreparations)
{
    const clip::Scene scene = clip::movingPlaneClip(640, 480, 6, 6u);
    ClipProvider provider(scene);
    {
        CachingImageLoader loader(provider, {0, 5}, cv::Size(640, 480));
        for (frame_t frame = 0; frame < 6; ++frame)
            loader.preloadImageAt(frame);
    }
    SUCCEED(); // the preparations wrote into their units before these went away
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned long kPixels = kWidth * kHeight;
const cv::Size kFrameSize(kWidth, kHeight);
const Roi kWholeFrame{0, 0, kWidth, kHeight};

// A 20-frame clip of a plane moving 2 to 6 pixels per frame before a static background, with light
// noise.
clip::Scene noisyClip()
{
    clip::Scene scene = clip::movingPlaneClip(kWidth, kHeight, 20, 21u);
    scene.setNoise(0.01f, 22u);
    return scene;
}

class ClipTracking : public testing::Test {
protected:
    const clip::Scene scene = noisyClip();
    ClipProvider provider{scene};
};

TEST_F(ClipTracking, TrackWithoutCornersLoadsNoFrame)
{
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    EXPECT_EQ(provider.loadsOf(0), 1);
    EXPECT_EQ(provider.loadsOf(19), 0);
    EXPECT_EQ(tracker.track(3, 4, Corners{}, std::nullopt).size(), 0u);
    EXPECT_EQ(provider.loads.size(), 1u);

    ImageBasedTracker both(provider, {0, 19}, kFrameSize, true);
    EXPECT_EQ(provider.loadsOf(19), 1);
}

// A one-frame step starts preparing the frame after its target, in the step's direction, only
// before the run's end frame and inside the clip (frames 0 .. 19); other steps load only their own
// two frames. The run's first frame is loaded at construction.
TEST_F(ClipTracking, OneFrameStepPreparesTheNextFrameOfTheRun)
{
    struct Case {
        tracking::detail::FrameRange run;
        tracking::frame_t from, to;
        std::set<tracking::frame_t> loaded;
    };
    const Corners point{{0}, {glm::vec2(0.5f * kWidth, 0.5f * kHeight)}};
    for (Case const& c :
         {Case{{3, 19}, 5, 6, {3, 5, 6, 7}}, Case{{3, 19}, 6, 5, {3, 4, 5, 6}}, Case{{3, 19}, 5, 7, {3, 5, 7}},
          Case{{3, 19}, 17, 18, {3, 17, 18}}, Case{{3, 19}, 4, 3, {3, 4}}, Case{{3, 30}, 18, 19, {3, 18, 19}}}) {
        ClipProvider fresh{scene};
        ImageBasedTracker tracker(fresh, c.run, kFrameSize, false);
        tracker.track(c.from, c.to, point, std::nullopt);
        std::set<tracking::frame_t> loaded;
        for (auto const& [frame, count] : fresh.loads)
            loaded.insert(frame);
        EXPECT_EQ(loaded, c.loaded) << c.from << " -> " << c.to;
    }
}

// A provider that throws for the frame prepared ahead fails the step that needs that frame, not the
// step before it.
TEST_F(ClipTracking, ProviderFailureOfAFramePreparedAheadSurfacesInTheStepThatNeedsIt)
{
    struct ThrowingAt7 : ClipProvider {
        using ClipProvider::ClipProvider;
        bool loadRGBImageAt(tracking::frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
        {
            if (frame == 7)
                throw std::runtime_error("frame 7 is unreadable");
            return ClipProvider::loadRGBImageAt(frame, out);
        }
    } provider{scene};
    ImageBasedTracker tracker(provider, {3, 19}, kFrameSize, false);
    const Corners point{{0}, {glm::vec2(0.5f * kWidth, 0.5f * kHeight)}};
    EXPECT_NO_THROW(tracker.track(5, 6, point, std::nullopt));
    EXPECT_THROW(tracker.track(6, 7, point, std::nullopt), std::runtime_error);
}

TEST_F(ClipTracking, FrameThatCannotBeLoadedGivesEmptyResults)
{
    provider.missing = {3};
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    const CornersAndProperties found = tracker.detect(2, std::nullopt, kWholeFrame, std::nullopt);
    ASSERT_GT(found.size(), 0u);
    EXPECT_EQ(tracker.detect(3, std::nullopt, kWholeFrame, std::nullopt).size(), 0u);
    EXPECT_EQ(tracker.track(2, 3, found, std::nullopt).size(), 0u);
    EXPECT_EQ(tracker.track(3, 2, found, std::nullopt).size(), 0u);
    EXPECT_EQ(provider.loadsOf(3), 1);
}

// (x, y, quality) of every corner, in no particular order: the detector's cells come in any order.
std::multiset<std::tuple<float, float, float>> cornerSet(CornersAndProperties const& corners)
{
    std::multiset<std::tuple<float, float, float>> set;
    for (std::size_t i = 0; i < corners.size(); ++i)
        set.emplace(corners.points[i].x, corners.points[i].y, corners.qualities[i]);
    return set;
}

TEST_F(ClipTracking, DetectionWithoutRegionReturnsEveryCornerTheMaskKeeps)
{
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    ::corners::Features reference(kPixels);
    std::multiset<std::tuple<float, float, float>> expected, expectedLeft;
    for (wn::math::FeatureInfo const& f : reference.detectFeatures(detectionImage(scene, 2))) {
        expected.emplace(f.x, f.y, f.quality);
        if (int(f.x) < kWidth / 2)
            expectedLeft.emplace(f.x, f.y, f.quality);
    }
    ASSERT_GT(expected.size(), ImageBasedTracker::MAX_CORNERS); // no thinning without a region

    const Corners existing{{5}, {{100.0f, 100.0f}}};
    const CornersAndProperties all = tracker.detect(2, existing, std::nullopt, std::nullopt);
    EXPECT_EQ(cornerSet(all), expected);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all.ids[i], int(i));
        EXPECT_EQ(all.flowErrors[i], 0.0f);
        EXPECT_EQ(all.backtrackDistances[i], 0.0f);
    }

    // The mask sees (row, column) truncated; ids go on from the first detection.
    const Mask leftHalf = [](int row, int column) { return column < kWidth / 2 && row >= 0; };
    const CornersAndProperties left = tracker.detect(2, std::nullopt, std::nullopt, leftHalf);
    EXPECT_EQ(cornerSet(left), expectedLeft);
    ASSERT_FALSE(left.ids.empty());
    EXPECT_GE(left.ids.front(), int(expected.size()));
    EXPECT_TRUE(std::is_sorted(left.ids.begin(), left.ids.end()));

    EXPECT_THROW(tracker.detect(2, std::nullopt, std::nullopt, Mask{}), std::bad_function_call);
}

TEST_F(ClipTracking, DetectionInARegionIsClippedOffsetAndThinned)
{
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    const CornersAndProperties found = tracker.detect(2, std::nullopt, Roi{-50, 100, 400, 700}, std::nullopt);

    // Parameters of the clipped 400 x 380 region.
    EXPECT_EQ(tracker.features().gridRows(), 4);
    EXPECT_EQ(tracker.features().gridCols(), 4);
    EXPECT_EQ(tracker.features().minDistance(), 2);

    ::corners::Features reference(kPixels);
    reference.specifyParameters(400, 380, 1333);
    std::vector<glm::vec2> points;
    std::vector<float> qualities;
    for (wn::math::FeatureInfo const& f :
         reference.detectFeatures(detectionImage(scene, 2)(cv::Rect(0, 100, 400, 380)))) {
        points.emplace_back(f.x, f.y + 100.0f);
        qualities.push_back(f.quality);
    }
    ASSERT_GT(points.size(), ImageBasedTracker::MAX_CORNERS);
    // Equal qualities only come from one position found on several levels, so the kept corners do not
    // depend on the order the detector's cells came in.
    const std::vector<bool> keep = features::thinFeatures(points, qualities, {0, 100, 400, 480}, 666, 1333);
    std::multiset<std::tuple<float, float, float>> expected;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            expected.emplace(points[i].x, points[i].y, qualities[i]);
    EXPECT_EQ(cornerSet(found), expected);
    EXPECT_LE(found.size(), ImageBasedTracker::MAX_CORNERS);

    EXPECT_THROW(tracker.detect(2, std::nullopt, Roi{700, 0, 900, 100}, std::nullopt), cv::Exception);
}

TEST_F(ClipTracking, DetectionInARegionLeavesTheExistingCornersTheirPlace)
{
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    const CornersAndProperties first = tracker.detect(4, std::nullopt, kWholeFrame, std::nullopt);
    ASSERT_GE(first.size(), ImageBasedTracker::MIN_CORNERS);

    // The same corners come up again; beside the existing ones they are crowded out.
    const CornersAndProperties second = tracker.detect(4, Corners{first.ids, first.points}, kWholeFrame, std::nullopt);
    const std::set<int> firstIds(first.ids.begin(), first.ids.end());
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_FALSE(firstIds.contains(second.ids[i]));
        for (glm::vec2 const& old : first.points)
            ASSERT_GT(glm::length(second.points[i] - old), 0.5f) << second.ids[i];
    }
}

TEST_F(ClipTracking, TrackReturnsFollowedCornersByIdWithQualitiesOfTheTargetFrame)
{
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, false);
    const CornersAndProperties detected = tracker.detect(5, std::nullopt, kWholeFrame, std::nullopt);
    ASSERT_GT(detected.size(), 100u);
    // Handed over in reverse id order.
    Corners request;
    for (std::size_t i = detected.size(); i-- > 0;) {
        request.ids.push_back(detected.ids[i]);
        request.points.push_back(detected.points[i]);
    }
    const CornersAndProperties moved = tracker.track(5, 6, request, std::nullopt);
    ASSERT_GT(moved.size(), detected.size() / 2);
    EXPECT_TRUE(std::is_sorted(moved.ids.begin(), moved.ids.end()));
    EXPECT_EQ(std::adjacent_find(moved.ids.begin(), moved.ids.end()), moved.ids.end());
    const std::set<int> given(detected.ids.begin(), detected.ids.end());
    const cv::Mat_<unsigned char> target = detectionImage(scene, 6);
    for (std::size_t i = 0; i < moved.size(); ++i) {
        EXPECT_TRUE(given.contains(moved.ids[i]));
        EXPECT_EQ(moved.qualities[i], ::corners::calcCornerQuality(target, moved.points[i].y, moved.points[i].x));
        EXPECT_LE(moved.flowErrors[i], ::corners::MAX_FLOW_ERROR);
        EXPECT_LE(moved.backtrackDistances[i], ::corners::detail::flowDistanceLimit(kHeight, kWidth));
    }

    // Predicted positions are a start for the flow: the true ones lead to the same places.
    PointList predicted;
    for (glm::vec2 const& p : request.points)
        predicted.push_back(scene.follow(p, 5, 6).value_or(p));
    const CornersAndProperties aided = tracker.track(5, 6, request, predicted);
    EXPECT_GE(aided.size(), moved.size() * 9 / 10);
    EXPECT_TRUE(std::is_sorted(aided.ids.begin(), aided.ids.end()));
}

float percentile(std::vector<float> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

TEST_F(ClipTracking, FollowedCornersLandWhereTheSurfaceMoved)
{
    // The way a tracking run uses the tracker: follow the corners held to the next frame, then detect
    // new ones around them, over the whole clip. Every followed corner is compared with where its
    // start point truly went; corners whose flow window reaches over the plane's outline see two
    // motions and are reported apart.
    ImageBasedTracker tracker(provider, {0, 19}, kFrameSize, true);
    const float halfWindow = float(tracker.features().optflowSettings().cpuWindowSide / 2 + 1);
    Corners held = tracker.detect(0, std::nullopt, kWholeFrame, std::nullopt);
    std::vector<float> errors, nearOutline;
    std::size_t offered = 0;
    std::size_t followed = 0;
    for (frame_t frame = 1; frame < scene.frameCount(); ++frame) {
        const cv::Mat_<float> outline = scene.outlineDistance(frame - 1);
        std::map<int, glm::vec2> start;
        for (std::size_t i = 0; i < held.size(); ++i)
            start[held.ids[i]] = held.points[i];
        offered += held.size();
        CornersAndProperties moved = tracker.track(frame - 1, frame, held, std::nullopt);
        followed += moved.size();
        for (std::size_t i = 0; i < moved.size(); ++i) {
            const glm::vec2 from = start.at(moved.ids[i]);
            const std::optional<glm::vec2> truth = scene.follow(from, frame - 1, frame);
            if (!truth)
                continue;
            const float error = glm::length(moved.points[i] - *truth);
            const bool clear = outline(int(std::lround(from.y)), int(std::lround(from.x))) >= halfWindow;
            (clear ? errors : nearOutline).push_back(error);
        }
        const CornersAndProperties fresh = tracker.detect(frame, moved, kWholeFrame, std::nullopt);
        held = Corners{std::move(moved.ids), std::move(moved.points)};
        held.ids.insert(held.ids.end(), fresh.ids.begin(), fresh.ids.end());
        held.points.insert(held.points.end(), fresh.points.begin(), fresh.points.end());
    }
    ASSERT_GT(errors.size(), 10000u);
    const float median = percentile(errors, 0.5);
    const float p95 = percentile(errors, 0.95);
    RecordProperty("median_error_px", std::to_string(median));
    RecordProperty("p95_error_px", std::to_string(p95));
    std::printf("%zu of %zu corners followed; away from the outline (%zu): median %.4f px, 95th percentile %.4f px; "
                "near it (%zu): median %.4f px, 95th percentile %.4f px\n",
                followed, offered, errors.size(), median, p95, nearOutline.size(), percentile(nearOutline, 0.5),
                percentile(nearOutline, 0.95));
    EXPECT_LE(median, 0.25f);
    EXPECT_LE(p95, 1.0f);
}

// A mask input with a mask per frame (or none), counting the requests.
class FrameMasks : public Mask2DInputI {
public:
    struct Entry {
        cv::Mat_<float> mask;
        bool inverted = false;
    };
    std::map<frame_t, Entry> masks;
    std::map<frame_t, int> requests;

    bool loadMaskAt(frame_t frame, cv::Mat_<float>& mask, bool& inverted) override
    {
        ++requests[frame];
        const auto found = masks.find(frame);
        if (found == masks.end()) {
            // Outputs are to be left alone without a mask; scribbling over them shows they are not used.
            mask = cv::Mat_<float>(2, 2, 1.0f);
            inverted = true;
            return false;
        }
        mask = found->second.mask.clone();
        inverted = found->second.inverted;
        return true;
    }
};

// Corners 0 .. 3 at (1, 1) on a zero pixel, (2, 1) on a non-zero pixel, (20, 20) outside the mask
// and (-1, 0) outside it too, of a 10 x 10 mask.
class MaskFilter : public testing::Test {
protected:
    MaskFilter()
    {
        for (auto const& [id, point] : {std::pair{0, glm::vec2(1, 1)}, std::pair{1, glm::vec2(2, 1)},
                                        std::pair{2, glm::vec2(20, 20)}, std::pair{3, glm::vec2(-1, 0)}})
            trackingtest::addCorner(inner->detected, id, point);
        inner->follow = [tracker = inner.get()](auto const&) { return tracker->detected; };
        cv::Mat_<float> mask(10, 10, 0.0f);
        mask(1, 2) = 0.5f;
        masks.masks[1] = {mask, false};
        masks.masks[2] = {mask, true};
        masks.masks[3] = {cv::Mat_<float>(), false};
    }

    std::vector<int> detectIds(frame_t frame)
    {
        return filter.detect(frame, std::nullopt, std::nullopt, std::nullopt).ids;
    }

    std::shared_ptr<trackingtest::ScriptedCornerTracker> inner =
        std::make_shared<trackingtest::ScriptedCornerTracker>();
    FrameMasks masks;
    Mask2dFilter filter{masks, inner};
};

TEST_F(MaskFilter, KeepsCornersOffTheMaskAndOutsideIt)
{
    EXPECT_EQ(detectIds(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(detectIds(2), (std::vector<int>{1, 2, 3})); // inverted
    EXPECT_TRUE(detectIds(3).empty()); // an empty mask drops every corner
    EXPECT_EQ(detectIds(4), (std::vector<int>{0, 1, 2, 3})); // no mask
    // All five lists filtered alike.
    const CornersAndProperties kept = filter.track(0, 1, Corners{}, std::nullopt);
    EXPECT_EQ(kept.ids, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(kept.points.size(), 3u);
    EXPECT_EQ(kept.qualities.size(), 3u);
    EXPECT_EQ(kept.flowErrors.size(), 3u);
    EXPECT_EQ(kept.backtrackDistances.size(), 3u);
}

TEST_F(MaskFilter, LoadsAFramesMaskOnceAndKeepsItOverFramesWithoutMask)
{
    detectIds(1);
    filter.track(0, 1, Corners{}, std::nullopt);
    detectIds(1);
    EXPECT_EQ(masks.requests[1], 1);
    EXPECT_EQ(inner->trackCalls.size(), 1u);
    EXPECT_EQ(inner->trackCalls[0].from, 0);

    // Frame 4 has no mask: nothing filtered, and frame 1's mask stays held.
    EXPECT_EQ(detectIds(4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(detectIds(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(masks.requests[1], 1);
    EXPECT_EQ(detectIds(4).size(), 4u);
    EXPECT_EQ(masks.requests[4], 2);
}

} // namespace
} // namespace tracking::corners
