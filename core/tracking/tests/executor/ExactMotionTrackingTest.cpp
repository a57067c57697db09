// A one-way rigid track of the turning cube in which every corner moves exactly where the clip's
// ground truth takes it: picking surface points on the posed geometry, storing the features, solving
// each frame's pose and carrying it on to the next must add no drift of their own. Any bias there (a
// half-pixel offset between picking and projection, a scale in the picked points, a pull toward the
// previous pose, rounding of the carried poses) grows frame after frame along such a track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "../ScriptedCornerTracker.h"
#include "CubeClip.h"
#include "tracking/config/Config.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "tracking/pipeline/Pipeline.h"
#include "tracking/solving/SolutionCalculators.h"

namespace tracking::pipeline {
namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;
constexpr frame_t FRAMES = 40;
constexpr float SPACING = 9.0f;

// Finds corners on a grid over the object's mask (off the pixel centres, so that picking works
// between them) and follows each to where the clip shows its surface point next; corners whose point
// is hidden at the new frame are lost.
class ExactMotionTracker : public corners::CornerTrackerI {
public:
    explicit ExactMotionTracker(clip::Scene const& scene) : scene(scene) {}

    corners::CornersAndProperties detect(frame_t, std::optional<corners::Corners> const& existing,
                                         std::optional<corners::Roi> const& roi,
                                         std::optional<corners::Mask> const& mask) override
    {
        corners::CornersAndProperties found;
        if (!roi) {
            return found;
        }
        for (float y = float(roi->y0) + 0.31f; y < float(roi->y1); y += SPACING) {
            for (float x = float(roi->x0) + 0.67f; x < float(roi->x1); x += SPACING) {
                const glm::vec2 point(x, y);
                if (mask && !(*mask)(int(y), int(x))) {
                    continue;
                }
                const bool held = existing &&
                    std::any_of(existing->points.begin(), existing->points.end(),
                                [&](glm::vec2 p) { return glm::length(p - point) < 0.5f * SPACING; });
                if (!held) {
                    trackingtest::addCorner(found, nextId++, point);
                }
            }
        }
        return found;
    }

    // Exact motion looks at no pixels.
    int flowWindowSide(corners::Roi const&) const override { return 0; }

    corners::CornersAndProperties track(frame_t from, frame_t to, corners::Corners const& corners,
                                        std::optional<corners::PointList> const&) override
    {
        corners::CornersAndProperties moved;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (const std::optional<glm::vec2> there = scene.follow(corners.points[i], from, to)) {
                trackingtest::addCorner(moved, corners.ids[i], *there);
            }
        }
        return moved;
    }

private:
    clip::Scene const& scene;
    int nextId = 1;
};

struct Drift {
    float mean = 0.0f; // over every tracked frame
    float last = 0.0f; // at the run's last tracked frame
};

Drift trackOneWay(clip::Scene const& scene, frame_t from, frame_t to)
{
    executortest::SceneClient client(scene);
    const wn::math::AABBoxI imageBox{0, 0, WIDTH, HEIGHT};
    const ::tracking::detail::FrameRange range{from, to};
    const auto storage = std::make_shared<features::OneViewStorage>(config::createFeatureStorage(1, range, false), 0);
    const SolutionCalculator calculator = solving::createSolutionCalculator(
        client, imageBox, range, false, ot::tracking::SmoothingCoeffs{}, {}, nullptr, nullptr, nullptr, false, {});
    const bool finished = doTracking(range, client, std::make_shared<ExactMotionTracker>(scene), storage,
                                     std::make_shared<GeoProcessor>(imageBox, wn::geo::FaceIdSet{}, true), calculator,
                                     false, config::createFeatureSettings(imageBox));
    EXPECT_TRUE(finished);

    Drift drift;
    const frame_t dir = from < to ? 1 : -1;
    for (frame_t frame = from + dir; frame != to; frame += dir) {
        const float error = clip::boxCornerError(scene, frame, client.tracked.at(frame).model).mean;
        drift.mean += error / float(std::abs(to - from) - 1);
        drift.last = error;
    }
    return drift;
}

TEST(ExactMotionTracking, OneWayTracksFollowTheKnownPosesWithoutDrift)
{
    const clip::Scene scene = executortest::cubeClip(WIDTH, HEIGHT, FRAMES, 23u);
    struct Case {
        frame_t from;
        frame_t to;
    };
    for (const Case run : {Case{0, FRAMES - 1}, Case{FRAMES - 1, 0}}) {
        const Drift drift = trackOneWay(scene, run.from, run.to);
        EXPECT_LT(drift.mean, 0.005f) << run.from << " to " << run.to;
        EXPECT_LT(drift.last, 0.01f) << run.from << " to " << run.to;
    }
}

} // namespace
} // namespace tracking::pipeline
