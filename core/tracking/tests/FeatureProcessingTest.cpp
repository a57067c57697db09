// Per-frame feature processing with a scripted corner tracker: what detection adds, what is asked to
// be followed from where, the filters after solving, thinning and the quality metric.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "FeatureFixtures.h"
#include "ScriptedCornerTracker.h"
#include "face_testing/LogCapture.h"
#include "tracking/features/FeatureProcessing.h"
#include "tracking/features/QualityMetric.h"
#include "tracking/features/Thinning.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

namespace tracking::features {
namespace {

using trackingtest::addCorner;
using trackingtest::CornersAndProperties;
using trackingtest::ScriptedCornerTracker;
using Ids = std::vector<std::int32_t>;

// The image of every PlaneScene test is 160 x 120 pixels.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

Ids idsAt(Storage const& storage, frame_t frame)
{
    // Ids of view 0 at `frame` in the storage's own order.
    return storage.data().localAt(0, frame).ids;
}

std::vector<bool> enabledAt(Storage const& storage, frame_t frame)
{
    return storage.data().localAt(0, frame).enabled;
}

// A plane of two faces (1.0 x 0.5, split at x = 0) two units before the camera: 80 x 40 pixels
// around the image centre; the right face is ignored.
class PlaneScene : public testing::Test {
protected:
    const wn::geo::Geo plane = wn::geo::createPlaneGeo(2, 1, 1.0f, 0.5f);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f));
    const glm::mat4 projection = wn::math::projMat(1.0f, float(kWidth), float(kHeight), 1.0f, 0.1f, 100.0f);
    const glm::mat4 mvp = projection * model;

    // Only the face id returned by unproject is used; the position and surface point are
    // discarded.
    std::uint64_t faceAt(pipeline::ProcessedGeo const& processed, glm::vec2 point) const
    {
        glm::vec3 position;
        wn::geo::SurfacePoint surfacePoint;
        return processed.geometer().unproject(point, &position, &surfacePoint);
    }

    // The homogeneous divide gives the pixel coordinates that the stored points are compared with.
    glm::vec2 project(glm::vec3 const& p) const
    {
        const glm::vec4 h = mvp * glm::vec4(p, 1.0f);
        return glm::vec2(h) / h.w;
    }
};

TEST_F(PlaneScene, DetectionAddsCornersOnFacesThatAreNotIgnored)
{
    // This processor ignores nothing. It serves only to learn the id of the face at (100, 60).
    pipeline::GeoProcessor unignoring({0, 0, kWidth, kHeight}, {}, true);
    const std::uint64_t rightFace =
        faceAt(unignoring.doProcessing(plane, model, glm::mat4(1.0f), projection), {100, 60});
    wn::geo::FaceIdSet ignored;
    ignored.add(rightFace);
    pipeline::GeoProcessor processor({0, 0, kWidth, kHeight}, ignored, true);
    const pipeline::ProcessedGeo processed = processor.doProcessing(plane, model, glm::mat4(1.0f), projection);
    const std::uint64_t leftFace = faceAt(processed, {60, 60});
    ASSERT_NE(leftFace, rightFace);

    auto storage = trackingtest::fullStorage(0, 10);
    // Track 1 already exists at frame 3, so detection receives it as an existing corner.
    trackingtest::addDetected(*storage, 0, 3, {1});
    OneViewStorage view(storage, 0);
    ScriptedCornerTracker tracker;
    addCorner(tracker.detected, 10, {60.0f, 60.0f}, 0.1f); // left face
    addCorner(tracker.detected, 11, {100.0f, 60.0f}, 0.2f); // ignored face
    addCorner(tracker.detected, 12, {10.0f, 10.0f}, 0.3f); // off the object
    addCorner(tracker.detected, 13, {55.5f, 47.25f}, 0.4f); // left face
    detectFeatures(tracker, view, processed, 3, {});

    ASSERT_EQ(tracker.detectCalls.size(), 1u);
    ScriptedCornerTracker::DetectCall const& call = tracker.detectCalls[0];
    EXPECT_EQ(call.frame, 3);
    ASSERT_TRUE(call.existing);
    // The existing corners are passed with their stored ids and points.
    EXPECT_EQ(call.existing->ids, (std::vector<int>{1}));
    EXPECT_EQ(call.existing->points, std::vector<glm::vec2>{trackingtest::pointOf(1)});
    ASSERT_TRUE(call.roi);
    EXPECT_EQ(*call.roi, processed.bbox2d());
    ASSERT_TRUE(call.mask);
    // The mask is true on the object and false off it.
    EXPECT_TRUE((*call.mask)(60, 60));
    EXPECT_FALSE((*call.mask)(10, 10));

    // Existing ids come first, then the new ones in detection order. 11 on the ignored face and 12
    // off the object are dropped.
    EXPECT_EQ(idsAt(*storage, 3), (Ids{1, 10, 13}));
    auto const& record = storage->data().localAt(0, 3);
    EXPECT_EQ(record.qualities, (std::vector<float>{trackingtest::qualityOf(1), 0.1f, 0.4f}));
    auto const& global = storage->data().global();
    // Entries 1 and 2 are the new corners 10 and 13.
    for (std::size_t i : {1u, 2u}) {
        const std::uint64_t track = record.globalIndices[i];
        EXPECT_EQ(global.faceIds[track], leftFace);
        EXPECT_EQ(global.firstFrames[track], 3);
        // The surface point lies under the corner.
        const std::optional<glm::vec3> position = wn::geo::getSurfacePoint(plane, global.surfacePoints[track]);
        ASSERT_TRUE(position);
        EXPECT_LT(glm::length(project(*position) - record.points[i]), 0.01f);
    }
}

// The plane covers columns 40 to 120 and rows 40 to 80: with a flow window of 19 pixels new corners
// are looked for at least 10 pixels inside that outline, where the window's 9 pixels on either side
// stay on the plane, when the settings ask (a rigid object); the border between its faces is no
// outline. Without a window, or when the settings do not ask (a face), all of the object is searched.
TEST_F(PlaneScene, DetectionLooksHalfTheTrackersFlowWindowInsideTheOutlineWhenAsked)
{
    // No ignored faces, so the mask follows the outline of the whole plane.
    pipeline::GeoProcessor processor({0, 0, kWidth, kHeight}, {}, true);
    const pipeline::ProcessedGeo processed = processor.doProcessing(plane, model, glm::mat4(1.0f), projection);
    auto storage = trackingtest::fullStorage(0, 10);
    OneViewStorage view(storage, 0);
    for (const bool clear : {true, false}) {
        FeatureSettings settings;
        settings.detectionClearOfTheOutline = clear;
        for (const int window : {19, 0}) {
            ScriptedCornerTracker tracker;
            // A window side of 0 means no window.
            tracker.windowSide = window;
            detectFeatures(tracker, view, processed, 3, settings);
            ASSERT_EQ(tracker.detectCalls.size(), 1u);
            tracking::corners::Mask const& mask = *tracker.detectCalls[0].mask;
            const bool wholeObject = window == 0 || !clear;
            // The mask is read as (row, column). (60, 80) lies on the border between the faces and
            // stays allowed.
            EXPECT_TRUE(mask(60, 60)) << window;
            EXPECT_TRUE(mask(60, 80)) << window;
            // Row 51 is 11 pixels below the top edge and column 100 is 20 inside the right edge,
            // so this stays allowed with a 19-pixel window.
            EXPECT_TRUE(mask(51, 100)) << window;
            // Column 45 is 5 pixels inside, row 46 is 6 inside and column 112 is 8 inside the
            // right edge. All are fewer than 10, so only the whole-object mask allows them.
            EXPECT_EQ(mask(60, 45), wholeObject) << window << clear;
            EXPECT_EQ(mask(46, 60), wholeObject) << window << clear;
            EXPECT_EQ(mask(60, 112), wholeObject) << window << clear;
            EXPECT_FALSE(mask(10, 10)) << window;
        }
    }
}

TEST_F(PlaneScene, DetectionIsSkippedWithoutABox)
{
    pipeline::GeoProcessor processor({0, 0, kWidth, kHeight}, {}, true);
    // Moved 50 units sideways, the plane projects outside the image and leaves no box.
    const glm::mat4 aside = glm::translate(glm::mat4(1.0f), glm::vec3(50.0f, 0.0f, -2.0f));
    const pipeline::ProcessedGeo processed = processor.doProcessing(plane, aside, glm::mat4(1.0f), projection);
    ASSERT_TRUE(processed.bbox2d().isEmpty());

    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    auto storage = trackingtest::fullStorage(0, 10);
    OneViewStorage view(storage, 0);
    ScriptedCornerTracker tracker;
    addCorner(tracker.detected, 10, {60.0f, 60.0f});
    detectFeatures(tracker, view, processed, 3, {});
    EXPECT_TRUE(tracker.detectCalls.empty());
    EXPECT_TRUE(idsAt(*storage, 3).empty());
    // The exact debug lines of the skipped detection, in order.
    EXPECT_EQ(face_testing::LogCapture::messages("DEBUG"),
              (std::vector<std::string>{"Corner detection at frame 3 (0 existing ones)",
                                        "Empty ROI, detection has been skipped"}));
}

// A run 0 -> 10 stepping from 3 to 4: tracks born at 0 (ids 1, 2, 3 with 3 disabled), at 2 (5, 6)
// and at 10 (8, 9, 12), all followed to 3 except those of frame 10. Their faces are 1000 + id; 1009
// is not visible and point 12 does not exist on the 10-point last-frame geometry.
struct StepFromThreeToFour {
    StepFromThreeToFour()
    {
        // Three birth frames give three groups, each followed from its own frame.
        trackingtest::addDetected(*storage, 0, 0, {1, 2, 3});
        trackingtest::addDetected(*storage, 0, 2, {5, 6});
        trackingtest::addDetected(*storage, 0, 10, {8, 9, 12});
        trackingtest::addTracked(*storage, 0, 0, 3, {1, 2, 3});
        trackingtest::addTracked(*storage, 0, 2, 3, {5, 6});
        // Id 3 is switched off at frame 3, so it is not followed to 4.
        SelectionMutable(storage->data(), 0, 3, Ids{3}).setEnabled({false});
        // Every face except 1009 is visible.
        for (const std::uint64_t face : {1001u, 1002u, 1003u, 1005u, 1006u, 1008u, 1012u})
            visible.add(face);
    }

    void before(wn::geo::Geo const* lastGeo, std::optional<wn::math::AABBoxI> lastBox)
    {
        // The arguments are the step from frame 3 to 4 of a run ending at 10, with the last
        // frame's geometry and box, the visible faces, default settings and the prediction matrix.
        processFeaturesBeforeSolution(view, tracker, lastFrameGeo, {0, 0, 100, 100}, lastGeo, lastBox, visible, 3, 4,
                                      10, {}, prediction);
    }

    std::shared_ptr<Storage> storage = trackingtest::fullStorage(0, 10);
    OneViewStorage view{storage, 0};
    ScriptedCornerTracker tracker;
    // 4 x 1 faces give 10 points, so surface point 12 has no geometry point.
    const wn::geo::Geo lastFrameGeo = wn::geo::createPlaneGeo(4, 1, 4.0f, 1.0f);
    // This matrix projects last-frame geometry points to the positions predicted at frame 4.
    const glm::mat4 prediction = wn::math::projMat(1.0f, 160.0f, 120.0f, 1.0f, 0.1f, 100.0f) *
        glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.0f, -3.0f));
    wn::geo::FaceIdSet visible;
};

std::vector<glm::vec2> pointsOf(Ids const& ids, glm::vec2 shift)
{
    std::vector<glm::vec2> points;
    for (const std::int32_t id : ids)
        points.push_back(trackingtest::pointOf(id) + shift);
    return points;
}

TEST(ProcessFeaturesBeforeSolution, FollowsEachFrameTypeFromItsOwnFrame)
{
    StepFromThreeToFour step;
    ASSERT_EQ(step.lastFrameGeo.pointsCount(), 10u);
    step.before(&step.lastFrameGeo, wn::math::AABBoxI{0, 0, 100, 100});
    auto const& tracker = step.tracker;

    ASSERT_EQ(tracker.trackCalls.size(), 3u);
    auto const& from = tracker.trackCalls[0];
    EXPECT_EQ(std::pair(from.from, from.to), std::pair(3, 4));
    EXPECT_EQ(from.corners.ids, (std::vector<int>{1, 2}));
    // Tracks born at 0 are followed from their frame-3 positions, which addTracked moved one pixel
    // right.
    EXPECT_EQ(from.corners.points, pointsOf({1, 2}, {1.0f, 0.0f}));
    EXPECT_FALSE(from.predicted);

    auto const& mid = tracker.trackCalls[1];
    EXPECT_EQ(std::pair(mid.from, mid.to), std::pair(3, 4));
    EXPECT_EQ(mid.corners.ids, (std::vector<int>{5, 6}));
    EXPECT_FALSE(mid.predicted);

    // Straight from the last frame; 9 is on a hidden face and 12 not on the geometry.
    auto const& to = tracker.trackCalls[2];
    EXPECT_EQ(std::pair(to.from, to.to), std::pair(10, 4));
    // Only 8 remains: 9 lies on a hidden face and 12 has no geometry point.
    EXPECT_EQ(to.corners.ids, (std::vector<int>{8}));
    EXPECT_EQ(to.corners.points, pointsOf({8}, {0.0f, 0.0f}));
    ASSERT_TRUE(to.predicted);
    const glm::vec4 h = step.prediction * glm::vec4(step.lastFrameGeo.point(8), 1.0f);
    // The prediction is geometry point 8, the point its surface weights select, projected by the
    // prediction matrix with the homogeneous divide.
    EXPECT_EQ(*to.predicted, std::vector<glm::vec2>{glm::vec2(h) / h.w});

    // Each followed id is recorded at frame 4, in call order.
    EXPECT_EQ(idsAt(*step.storage, 4), (Ids{1, 2, 5, 6, 8}));
}

TEST(ProcessFeaturesBeforeSolution, FeaturesOfTheLastFrameWaitWithoutItsGeometryOrBox)
{
    struct Case {
        bool withGeo;
        std::optional<wn::math::AABBoxI> box;
    };
    // No geometry, no box, or an empty box: each alone keeps the frame-10 group from being
    // followed.
    for (Case const& c : {Case{false, wn::math::AABBoxI{0, 0, 100, 100}}, Case{true, std::nullopt},
                          Case{true, wn::math::AABBoxI::none()}}) {
        StepFromThreeToFour fresh;
        fresh.before(c.withGeo ? &fresh.lastFrameGeo : nullptr, c.box);
        EXPECT_EQ(fresh.tracker.trackCalls.size(), 2u);
        EXPECT_EQ(idsAt(*fresh.storage, 4), (Ids{1, 2, 5, 6}));
    }
}

TEST(ProcessFeaturesBeforeSolution, FiltersByFlowQualityWhenAsked)
{
    // 20 tracks born at 0 with flow errors 0 .. 19 in frame 4: a quantile of 0.2 switches off the
    // four worst; a quantile of 0 switches off none.
    for (const float quantile : {0.2f, 0.0f}) {
        auto storage = trackingtest::fullStorage(0, 10);
        Ids ids(20);
        std::iota(ids.begin(), ids.end(), 0);
        trackingtest::addDetected(*storage, 0, 0, ids);
        OneViewStorage view(storage, 0);
        ScriptedCornerTracker tracker;
        const auto follow = tracker.follow;
        // The wrapper keeps the default movement and sets each flow error to the id, so the errors
        // run from 0 to 19.
        tracker.follow = [follow](ScriptedCornerTracker::TrackCall const& call) {
            auto moved = follow(call);
            for (std::size_t i = 0; i < moved.size(); ++i)
                moved.flowErrors[i] = float(moved.ids[i]);
            return moved;
        };
        FeatureSettings settings;
        settings.flowQualityQuantile = quantile;
        processFeaturesBeforeSolution(view, tracker, wn::geo::Geo(), {0, 0, 100, 100}, nullptr, std::nullopt, {}, 0, 1,
                                      10, settings, glm::mat4(1.0f));
        std::vector<bool> expected(20, true);
        if (quantile != 0.0f)
            std::fill(expected.begin() + 16, expected.end(), false);
        EXPECT_EQ(enabledAt(*storage, 1), expected) << quantile;
    }
}

TEST(ProcessFeaturesBeforeSolution, ThinsWithThePositionsAndBoxOfTheFrameFollowedFrom)
{
    // 1100 tracks born at 1 spread over the box (0, 0, 200, 200) at frame 3; the tracker carries them
    // far outside the box. Thinned by their frame-3 positions, not by their frame-4 ones.
    auto storage = trackingtest::fullStorage(0, 10);
    const std::size_t n = 1100;
    Ids ids(n);
    std::iota(ids.begin(), ids.end(), 0);
    std::vector<glm::vec2> points;
    // A grid of 34 per row spaced 5.7 pixels from (2, 2) fills 33 rows, reaching (190.1, 184.4),
    // all within the box.
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(2.0f + 5.7f * float(i % 34), 2.0f + 5.7f * float(i / 34));
    storage->addNew(0, 3, std::vector<wn::geo::SurfacePoint>(n), std::vector<std::uint64_t>(n), ids, points,
                    std::vector<float>(n), std::vector<float>(n), std::vector<float>(n));
    OneViewStorage view(storage, 0);
    ScriptedCornerTracker tracker;
    // Every corner is moved 1000 pixels right, out of the box, with quality id % 97.
    tracker.follow = [](ScriptedCornerTracker::TrackCall const& call) {
        CornersAndProperties moved;
        for (std::size_t i = 0; i < call.corners.size(); ++i)
            addCorner(moved, call.corners.ids[i], call.corners.points[i] + glm::vec2(1000.0f, 0.0f),
                      float(call.corners.ids[i] % 97));
        return moved;
    };
    const wn::math::AABBoxI box{0, 0, 200, 200};
    processFeaturesBeforeSolution(view, tracker, wn::geo::Geo(), box, nullptr, std::nullopt, {}, 3, 4, 10, {},
                                  glm::mat4(1.0f));

    std::vector<float> qualities(n);
    for (std::size_t i = 0; i < n; ++i)
        qualities[i] = float(i % 97);
    // Expected flags are thinned from the frame-3 points and the same qualities the tracker gives.
    const std::vector<bool> expected = thinFeatures(points, qualities, box, 500, 1000);
    EXPECT_EQ(enabledAt(*storage, 4), expected);
    const auto kept = std::count(expected.begin(), expected.end(), true);
    EXPECT_GT(kept, 500); // the frame-4 positions would have left only the top-up's 500
    EXPECT_LE(kept, 1000);
}

TEST_F(PlaneScene, AfterSolvingSwitchesOffFarOffObjectAndHiddenFeaturesThenDetects)
{
    pipeline::GeoProcessor processor({0, 0, kWidth, kHeight}, {}, true);
    const pipeline::ProcessedGeo processed = processor.doProcessing(plane, model, glm::mat4(1.0f), projection);

    // 20 features exactly on the plane, then 20 reprojecting 10 pixels off, 21 off the object and 22
    // on a face that is not visible.
    struct Feature {
        glm::vec2 picked;
        glm::vec2 seen;
        std::optional<std::uint64_t> face;
    };
    std::vector<Feature> features;
    for (int k = 0; k < 20; ++k) {
        // Points 42..118 in x and 50, 60 or 70 in y lie within the plane's 40..120 by 40..80
        // pixels.
        const glm::vec2 p(42.0f + 4.0f * float(k), 50.0f + 10.0f * float(k % 3));
        features.push_back({p, p, std::nullopt});
    }
    // `picked` gives the surface point and `seen` the stored position. Feature 20 reprojects 10
    // pixels off, feature 21 lands off the object, and feature 22 gets the face 999, which is not
    // visible.
    features.push_back({{60.0f, 55.0f}, {60.0f, 65.0f}, std::nullopt});
    features.push_back({{70.0f, 60.0f}, {20.0f, 20.0f}, std::nullopt});
    features.push_back({{80.0f, 60.0f}, {80.0f, 60.0f}, 999u});

    for (const bool errorFilter : {false, true}) {
        auto storage = trackingtest::fullStorage(0, 10);
        std::vector<wn::geo::SurfacePoint> surfacePoints;
        std::vector<std::uint64_t> faces;
        std::vector<glm::vec2> seen;
        for (Feature const& f : features) {
            glm::vec3 position;
            wn::geo::SurfacePoint surfacePoint;
            const std::uint64_t face = processed.geometer().unproject(f.picked, &position, &surfacePoint);
            ASSERT_NE(face, cn::scene::NO_FACE_HIT);
            surfacePoints.push_back(surfacePoint);
            faces.push_back(f.face.value_or(face));
            seen.push_back(f.seen);
        }
        const std::size_t n = features.size();
        Ids ids(n);
        std::iota(ids.begin(), ids.end(), 0);
        storage->addNew(0, 5, surfacePoints, faces, ids, seen, std::vector<float>(n), std::vector<float>(n),
                        std::vector<float>(n));
        OneViewStorage view(storage, 0);
        ScriptedCornerTracker tracker;
        FeatureSettings settings;
        settings.errorFilterEnabled = errorFilter;
        settings.errorThreshold = 5.0f;
        processFeaturesAfterSolution(view, tracker, plane, processed, 5, settings, mvp);

        std::vector<bool> expected(n, true);
        // 10 pixels exceeds the threshold of 5, so feature 20 is switched off only when the error
        // filter is on.
        expected[20] = !errorFilter;
        expected[21] = false;
        expected[22] = false;
        EXPECT_EQ(enabledAt(*storage, 5), expected) << errorFilter;
        ASSERT_EQ(tracker.detectCalls.size(), 1u);
        // Detection afterwards receives all 23 ids as existing, the switched-off ones included.
        EXPECT_EQ(tracker.detectCalls[0].existing->ids, std::vector<int>(ids.begin(), ids.end()));
    }
}

// One feature of the metric's sample: the frame its track starts at, the geometry point under it,
// its error in pixels at frame 6 and its state there.
struct MetricFeature {
    frame_t born;
    std::uint32_t point;
    float error;
    bool inlier = true;
    bool enabled = true;
};

// The metric at frame 6 of a run 0 -> 10 with the identity as matrix, so that geometry point p
// projects to (p.x, p.y). Frame 5 carries 1.5 in the metric map; 0 and 10 carry 0.
float metricOf(std::vector<MetricFeature> const& sample, float errorThreshold = 7.5f)
{
    const wn::geo::Geo geo = wn::geo::createPlaneGeo(4, 1, 4.0f, 1.0f);
    auto storage = trackingtest::fullStorage(0, 10);
    std::vector<bool> inliers;
    std::vector<bool> enabled;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        MetricFeature const& f = sample[i];
        const Ids id{std::int32_t(i)};
        const wn::geo::SurfacePoint surfacePoint{{1.0f, 0.0f, 0.0f}, {f.point, 0u, 0u}};
        storage->addNew(0, f.born, {surfacePoint}, {0u}, id, {glm::vec2(0.0f)}, {0.0f}, {0.0f}, {0.0f});
        // A point beyond the geometry falls back to the origin for its tracked position only; the
        // metric skips it.
        const glm::vec3 p = f.point < geo.pointsCount() ? geo.point(f.point) : glm::vec3(0.0f);
        // The frame-6 position is the point's projection moved by `error` in x, so its
        // reprojection error is exactly `error`.
        storage->setTracked(0, f.born, 6, id, {glm::vec2(p.x + f.error, p.y)}, {0.0f}, {0.0f}, {0.0f});
        inliers.push_back(f.inlier);
        enabled.push_back(f.enabled);
    }
    // Inlier and enabled flags are set for the whole sample at frame 6.
    SelectionMutable(storage->data(), 0, 6).setInliers(inliers);
    SelectionMutable(storage->data(), 0, 6).setEnabled(enabled);
    FeatureSettings settings;
    settings.errorThreshold = errorThreshold;
    const std::map<frame_t, float> metrics{{0, 0.0f}, {5, 1.5f}, {10, 0.0f}};
    // The identity matrix makes geometry point p project to (p.x, p.y), so each error is the x
    // offset.
    return computeMedianReprErr(OneViewStorage(storage, 0), geo, metrics, 6, settings, glm::mat4(1.0f));
}

TEST(ComputeMedianReprErr, MiddleErrorOfTheRightSample)
{
    struct Case {
        char const* what;
        std::vector<MetricFeature> sample;
        float metric;
    };
    const Case cases[] = {
        {"six errors: the fourth smallest",
         {{0, 1, 5.0f}, {0, 2, 1.0f}, {10, 3, 4.0f}, {0, 4, 2.0f}, {10, 5, 6.0f}, {0, 6, 3.0f}},
         4.0f},
        {"four end-born inliers of six: all six, the mid-born carrying frame 5's metric",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 4, 4.0f}, {5, 5, 0.5f}, {5, 6, 10.0f}},
         3.0f},
        {"five end-born inliers: the mid-born one is left out",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 4, 4.0f}, {0, 5, 5.0f}, {5, 6, 100.0f}},
         3.0f},
        {"four inliers in all: the threshold",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 4, 4.0f}, {0, 5, 5.0f, false}, {0, 6, 6.0f, false}},
         7.5f},
        {"disabled inliers do not count",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 4, 4.0f}, {0, 5, 5.0f, true, false}},
         7.5f},
        {"a first frame missing from the map adds nothing",
         {{7, 1, 1.0f}, {7, 2, 2.0f}, {7, 3, 3.0f}, {7, 4, 4.0f}, {7, 5, 5.0f}, {7, 6, 6.0f}},
         4.0f},
        {"first frame 5 adds its metric",
         {{5, 1, 1.0f}, {5, 2, 2.0f}, {5, 3, 3.0f}, {5, 4, 4.0f}, {5, 5, 5.0f}, {5, 6, 6.0f}},
         5.5f},
        {"a surface point off the geometry is skipped",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 50, 0.0f}, {0, 5, 5.0f}, {0, 6, 6.0f}},
         3.0f},
        {"four measurable errors of six: the threshold",
         {{0, 1, 1.0f}, {0, 2, 2.0f}, {10, 3, 3.0f}, {10, 50, 0.0f}, {0, 60, 5.0f}, {0, 6, 6.0f}},
         7.5f},
    };
    // Six sorted errors 1..6 give 4, the upper of the two middle values. The first-frame-5 case
    // adds 1.5 to give 5.5.
    for (Case const& c : cases)
        EXPECT_FLOAT_EQ(metricOf(c.sample), c.metric) << c.what;
}

} // namespace
} // namespace tracking::features
