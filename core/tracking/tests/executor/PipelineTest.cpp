// The per-frame loop with a recording client, a corner tracker that finds a fixed grid of corners on
// a still plane, and a calculator that records what it is given: the order of the client's calls, the
// two directions, stopping, the end frame, the history handed to the solve and the inlier flags.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "../FeatureFixtures.h"
#include "../ScriptedCornerTracker.h"
#include "RecordingClient.h"
#include "tracking/Exceptions.h"
#include "tracking/pipeline/Pipeline.h"
#include "wn/geo/Primitives.h"

namespace tracking::pipeline {
namespace {

using executortest::RecordingClient;
using Calls = std::vector<std::string>;

// The frame size in pixels, also used as the GeoProcessor's box in run.
constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

// Finds a grid of corners over the plane's 80 × 40 pixels, new ids for those not held yet; follows
// every corner where it is (the plane does not move).
class GridTracker : public corners::CornerTrackerI {
public:
    // Each frame detect was called at, in call order, so tests can see which frames got fresh
    // corners and in what order.
    std::vector<frame_t> detections;
    // Each (from, to) pair handed to track, so tests can tell which frame's corners were followed
    // to which.
    std::vector<std::pair<frame_t, frame_t>> follows;

    corners::CornersAndProperties detect(frame_t frame, std::optional<corners::Corners> const& existing,
                                         std::optional<corners::Roi> const&,
                                         std::optional<corners::Mask> const&) override
    {
        detections.push_back(frame);
        corners::CornersAndProperties found;
        // Rows at y 45, 51, ..., 75 and columns at x 45, 51, ..., 111 (117 passes 115) give 6 × 12
        // = 72 grid points per frame. That is why every solve expects more than 50 features.
        for (int y = 45; y <= 75; y += 6) {
            for (int x = 45; x <= 115; x += 6) {
                const glm::vec2 point{float(x), float(y)};
                // A grid point counts as held when an existing corner lies within one pixel of it.
                // Since track returns corners unmoved, held points are the ones followed from an
                // earlier frame, and they get no new id.
                const bool held = existing &&
                    std::any_of(existing->points.begin(), existing->points.end(),
                                [&](glm::vec2 p) { return glm::length(p - point) < 1.0f; });
                if (!held) {
                    // nextId is never reset, so ids stay unique across all detect calls of one
                    // tracker.
                    trackingtest::addCorner(found, nextId++, point);
                }
            }
        }
        return found;
    }

    int flowWindowSide(corners::Roi const&) const override { return 0; }

    // Returns every given corner with its own id at its own point, matching the still plane.
    corners::CornersAndProperties track(frame_t from, frame_t to, corners::Corners const& corners,
                                        std::optional<corners::PointList> const&) override
    {
        follows.emplace_back(from, to);
        corners::CornersAndProperties moved;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            trackingtest::addCorner(moved, corners.ids[i], corners.points[i]);
        }
        return moved;
    }

private:
    // Starts at 1 and grows by one for each new corner detected.
    int nextId = 1;
};

// What the calculator was given at one step.
struct Solve {
    frame_t previousFrame;
    frame_t frame;
    std::vector<float> previousMarks; // the x offset that marks each previous pose
    // The number of projection matrices given; tests check it equals the number of previous poses.
    std::size_t projections;
    // The number of image points, which the calculator checks equals the number of surface points.
    std::size_t features;
};

class Pipeline : public ::testing::Test {
protected:
    Pipeline()
    {
        client.geometry = wn::geo::createPlaneGeo(2, 1, 1.0f, 0.5f);
        client.initialPose = [this](frame_t frame) {
            // Start poses are marked by 1e-4 per frame and solved poses by 1e-3, so a mark tells
            // whether a pose came from initialPose or from a solve.
            return PositionAndShape{marked(float(frame) * 1e-4f), std::nullopt, std::nullopt};
        };
    }

    // The plane two units before the camera, moved by `mark` along x (far below a pixel).
    static glm::mat4 marked(float mark) { return glm::translate(glm::mat4(1.0f), glm::vec3(mark, 0.0f, -2.0f)); }

    SolutionCalculator recordingCalculator()
    {
        return
            [this](ot::tracking::ExecutorClient& c, frame_t previousFrame, frame_t frame,
                   std::vector<PositionAndShape> const& poses, std::vector<glm::mat4> const& projections,
                   std::vector<wn::geo::SurfacePoint> const& surfacePoints, std::vector<glm::vec2> const& imagePoints) {
                // The calculator must be handed the very client the run was given.
                EXPECT_EQ(&c, &client);
                EXPECT_EQ(surfacePoints.size(), imagePoints.size());
                client.record("calculator", frame);
                // The Solve is recorded before a possible throw, so a failing step still shows up
                // in solves.
                Solve solve{previousFrame, frame, {}, projections.size(), imagePoints.size()};
                for (PositionAndShape const& pose : poses) {
                    solve.previousMarks.push_back(pose.model[3][0]);
                }
                solves.push_back(solve);
                if (failAt == frame) {
                    throw NotEnoughFeaturesException(previousFrame, frame);
                }
                std::vector<bool> inliers(imagePoints.size(), true);
                // Marks the first `rejected` features as outliers; with rejected at 0 all of them
                // are inliers.
                for (std::size_t i = 0; i < inliers.size() && i < rejected; ++i) {
                    inliers[i] = false;
                }
                // The solved pose is marked by 1e-3 per frame, so later solves can tell it apart
                // from the start pose.
                return std::make_tuple(PositionAndShape{marked(float(frame) * 1e-3f), std::nullopt, std::nullopt},
                                       client.projection(frame), inliers);
            };
    }

    // Tracks from `from` to `to`, backward when from > to, and returns doTracking's result, which
    // is false when the client stopped the run.
    bool run(frame_t from, frame_t to, bool targetIsKeyframe)
    {
        // The storage covers the frames between both ends inclusive, whatever the direction. It is
        // kept in the fixture so tests can read the statuses written to it.
        storage = std::make_shared<features::OneViewStorage>(
            trackingtest::fullStorage(std::min(from, to), std::max(from, to)), 0);
        return doTracking(
            {from, to}, client, tracker, storage,
            std::make_shared<GeoProcessor>(wn::math::AABBoxI{0, 0, WIDTH, HEIGHT}, wn::geo::FaceIdSet{}, true),
            recordingCalculator(), targetIsKeyframe, {0.0f, 100.0f, false});
    }

    // The expected calls at the start frame; the initialPoseAt and projAt pair is asked twice
    // there.
    static Calls startCalls(frame_t from)
    {
        const std::string f = std::to_string(from);
        return {"viewAt " + f,        "transformedGeoAt " + f, "initialPoseAt " + f,     "projAt " + f,
                "initialPoseAt " + f, "projAt " + f,           "setQualityMetricAt " + f};
    }

    // The expected calls for one step from cur to next. First comes the continue check at cur,
    // then the end frame's geometry when target is set, then the solve and the reports for next.
    static Calls stepCalls(frame_t cur, frame_t next, std::optional<frame_t> target = std::nullopt)
    {
        const std::string c = std::to_string(cur), n = std::to_string(next);
        Calls calls{"shouldContinueTracking " + c};
        if (target) {
            calls.push_back("transformedGeoAt " + std::to_string(*target));
        }
        for (char const* name : {"calculator", "onTrackedResultAt", "setTrackedProjAt", "viewAt", "transformedGeoAt",
                                 "setQualityMetricAt"}) {
            calls.push_back(std::string(name) + " " + n);
        }
        return calls;
    }

    static Calls concat(std::initializer_list<Calls> parts)
    {
        Calls all;
        for (Calls const& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    RecordingClient client;
    // Shared, so the test can still read detections and follows after doTracking has used the
    // tracker.
    std::shared_ptr<GridTracker> tracker = std::make_shared<GridTracker>();
    std::shared_ptr<features::OneViewStorage> storage;
    std::vector<Solve> solves;
    // The frame whose solve throws NotEnoughFeaturesException; no frame by default.
    std::optional<frame_t> failAt;
    // How many leading features each solve rejects as outliers.
    std::size_t rejected = 0;
};

TEST_F(Pipeline, ForwardRunAsksTheClientInStepOrderAndNeverAboutTheEndFrame)
{
    EXPECT_TRUE(run(10, 13, false));
    // The range 10 to 13 makes two steps, 10→11 and 11→12. Frame 13 is only the bound and gets no
    // step.
    EXPECT_EQ(client.calls, concat({startCalls(10), stepCalls(10, 11), stepCalls(11, 12)}));
    EXPECT_EQ(client.metrics.at(10), 0.0f);
    EXPECT_EQ(client.metrics.size(), 3u);
    EXPECT_EQ(client.framesOf("onTrackedResultAt"), (std::vector<frame_t>{11, 12}));
    EXPECT_EQ(client.tracked.at(12).model, marked(12 * 1e-3f));
    EXPECT_EQ(tracker->detections, (std::vector<frame_t>{10, 11, 12}));
    // No corner is followed out of the end frame when it is not treated as a keyframe.
    for (auto const& [from, to] : tracker->follows) {
        EXPECT_NE(from, 13);
    }
}

TEST_F(Pipeline, BackwardRunIsTheMirror)
{
    EXPECT_TRUE(run(13, 10, false));
    EXPECT_EQ(client.calls, concat({startCalls(13), stepCalls(13, 12), stepCalls(12, 11)}));
    EXPECT_EQ(tracker->detections, (std::vector<frame_t>{13, 12, 11}));
}

TEST_F(Pipeline, KnownEndFrameIsDetectedFirstAndItsGeometryAskedAtEveryStep)
{
    EXPECT_TRUE(run(10, 13, true));
    const Calls target{"transformedGeoAt 13", "initialPoseAt 13", "viewAt 13", "projAt 13"};
    EXPECT_EQ(client.calls, concat({target, startCalls(10), stepCalls(10, 11, 13), stepCalls(11, 12, 13)}));
    // With a keyframe end, frame 13 is detected before the start frame 10.
    EXPECT_EQ(tracker->detections, (std::vector<frame_t>{13, 10, 11, 12}));
    // The end frame's corners are followed straight from there.
    EXPECT_NE(std::find(tracker->follows.begin(), tracker->follows.end(), std::pair<frame_t, frame_t>(13, 11)),
              tracker->follows.end());
}

TEST_F(Pipeline, ClientStopsTheRunBeforeAStep)
{
    client.goOn = [](frame_t) { return false; };
    EXPECT_FALSE(run(10, 13, false));
    // The client refuses at frame 10, so no step runs and only the start frame has a metric.
    EXPECT_EQ(client.calls, concat({startCalls(10), {"shouldContinueTracking 10"}}));
    EXPECT_EQ(tracker->detections, (std::vector<frame_t>{10}));
    EXPECT_EQ(client.metrics, (std::map<frame_t, float>{{10, 0.0f}}));

    // Stopped before the second step: the first frame was reported completely.
    client.calls.clear();
    client.goOn = [](frame_t frame) { return frame != 11; };
    EXPECT_FALSE(run(10, 13, false));
    // Here the check at frame 11 ends the run. The step 10→11 is reported in full before it.
    EXPECT_EQ(client.calls, concat({startCalls(10), stepCalls(10, 11), {"shouldContinueTracking 11"}}));
}

TEST_F(Pipeline, SolveSeesTheLastTwoFramesOnly)
{
    EXPECT_TRUE(run(10, 14, false));
    // The range 10 to 14 gives three solves, for frames 11, 12 and 13.
    ASSERT_EQ(solves.size(), 3u);
    // The start pose is marked by 1e-4 per frame, solved poses by 1e-3.
    EXPECT_EQ(solves[0].previousMarks, (std::vector<float>{10 * 1e-4f}));
    // The second solve sees the start pose of frame 10 and the solved pose of 11; the third has
    // dropped frame 10.
    EXPECT_EQ(solves[1].previousMarks, (std::vector<float>{10 * 1e-4f, 11 * 1e-3f}));
    EXPECT_EQ(solves[2].previousMarks, (std::vector<float>{11 * 1e-3f, 12 * 1e-3f}));
    EXPECT_EQ(solves[2].previousFrame, 12);
    EXPECT_EQ(solves[2].frame, 13);
    for (Solve const& solve : solves) {
        EXPECT_EQ(solve.projections, solve.previousMarks.size());
        // Each step still holds most of the plane's 72 grid corners.
        EXPECT_GT(solve.features, 50u);
    }
}

TEST_F(Pipeline, DirectRangeOfOneStepOnlyStartsTheRun)
{
    EXPECT_TRUE(run(10, 11, false));
    EXPECT_EQ(client.calls, startCalls(10));
    EXPECT_TRUE(solves.empty());
    EXPECT_EQ(tracker->detections, (std::vector<frame_t>{10}));
    EXPECT_EQ(client.metrics, (std::map<frame_t, float>{{10, 0.0f}}));
}

TEST_F(Pipeline, OutliersOfASolveAreDisabledAndNotFollowed)
{
    rejected = 10;
    EXPECT_TRUE(run(10, 13, false));
    ASSERT_EQ(solves.size(), 2u);
    // Frame 11's data in the storage, the frame the first solve was for.
    features::detail::FrameData const& solved = storage->storage()->data().localAt(0, 11);
    ASSERT_GE(solved.size(), solves[0].features);
    for (std::size_t i = 0; i < solves[0].features; ++i) {
        // Exactly the first ten features are disabled and marked as outliers; the rest stay
        // enabled inliers.
        EXPECT_EQ(solved.enabled[i], i >= 10) << i;
        EXPECT_EQ(solved.statuses[i], i >= 10 ? PointStatus::INLIER : PointStatus::OUTLIER) << i;
    }
    // The outliers keep their places at frame 11 (no corner is detected on them) and are not followed.
    EXPECT_EQ(solves[1].features, solves[0].features - 10);
}

TEST_F(Pipeline, SolveFailureLeavesTheFramesReportedBeforeIt)
{
    failAt = 12;
    // The solve for frame 12 throws, and doTracking passes the exception on.
    EXPECT_THROW(run(10, 14, false), NotEnoughFeaturesException);
    // Frame 11 was reported before the throw. Frame 12 gets neither a tracked result nor a metric.
    EXPECT_EQ(client.framesOf("onTrackedResultAt"), (std::vector<frame_t>{11}));
    EXPECT_EQ(client.framesOf("setQualityMetricAt"), (std::vector<frame_t>{10, 11}));
}

} // namespace
} // namespace tracking::pipeline
