// The per-frame tracking loop.
#include "tracking/pipeline/Pipeline.h"

#include <algorithm>
#include <map>
#include <optional>

#include <boost/circular_buffer.hpp>
#include <glm/gtx/string_cast.hpp>

#include "logging/Logging.h"
#include "tracking/features/FeatureProcessing.h"
#include "tracking/features/QualityMetric.h"
#include "tracking/features/Selection.h"

namespace tracking::pipeline {
namespace {

// What a run holds besides the scene.
struct ExecutionContext {
    std::shared_ptr<corners::CornerTrackerI> tracker;
    std::shared_ptr<features::OneViewStorage> storage;
    std::shared_ptr<GeoProcessor> geoProcessor;
    tracking::detail::FrameRange step{0, 0};
    // Maps each frame to its median reprojection error; from and to are seeded with 0 before the
    // loop.
    std::map<frame_t, float> metrics;
    // Not empty only when the end frame was processed.
    wn::math::AABBoxI targetBox = wn::math::AABBoxI::none();
};

// The last two solved frames and the geometry rendered at the newest one.
struct SceneState {
    // Capacity 2: pushing a third pose drops the oldest, so the calculator sees at most the last
    // two solved frames. Before the first solve it sees only the start frame's pose.
    boost::circular_buffer<PositionAndShape> poses{2};
    boost::circular_buffer<glm::mat4> projections{2};
    glm::mat4 view{1.0f};
    wn::geo::Geo geometry;
    std::optional<ProcessedGeo> processed;

    // Uses the newest pose and projection; doTracking pushes the start frame's values before any
    // call.
    glm::mat4 mvp() const { return projections.back() * view * poses.back().model; }
};

template <class T>
std::vector<T> oldestFirst(boost::circular_buffer<T> const& ring)
{
    // Copies the ring from oldest to newest.
    return {ring.begin(), ring.end()};
}

std::size_t countSet(std::vector<bool> const& flags)
{
    return static_cast<std::size_t>(std::count(flags.begin(), flags.end(), true));
}

} // namespace

// Returns false as soon as the client stops tracking, and true once the loop reaches `to`. Frame
// `to` itself is never solved here: from 10 to 13 solves 10→11 and 11→12, then stops when next
// reaches 13.
bool doTracking(tracking::detail::FrameRange const& range, ot::tracking::ExecutorClient& client,
                std::shared_ptr<corners::CornerTrackerI> const& tracker,
                std::shared_ptr<features::OneViewStorage> const& storage,
                std::shared_ptr<GeoProcessor> const& geoProcessor, SolutionCalculator const& calculator,
                bool targetIsKeyframe, features::FeatureSettings const& settings)
{
    const frame_t from = range.from;
    const frame_t to = range.to;
    const frame_t dir = from < to ? 1 : -1;
    WN_LOG_DEBUG << "Start tracking from frame " << from << " to frame " << to;

    ExecutionContext context;
    context.tracker = tracker;
    context.storage = storage;
    context.geoProcessor = geoProcessor;
    if (targetIsKeyframe) {
        wn::geo::Geo const& targetGeo = client.transformedGeoAt(to);
        const PositionAndShape targetPose = client.initialPoseAt(to);
        const glm::mat4 targetView = client.viewAt(to);
        const glm::mat4 targetProjection = client.projAt(to);
        // The box is read right away, because bbox2d reads the renderer live and the start frame's
        // processing below replaces it.
        const ProcessedGeo processed =
            context.geoProcessor->doProcessing(targetGeo, targetPose.model, targetView, targetProjection);
        context.targetBox = processed.bbox2d();
        // Detects features at the target frame so they can be used while tracking toward it.
        features::detectFeatures(*context.tracker, *context.storage, processed, to, settings);
    }

    SceneState scene;
    scene.view = client.viewAt(from);
    scene.geometry = client.transformedGeoAt(from);
    {
        const glm::mat4 startModel = client.initialPoseAt(from).model;
        const glm::mat4 startProjection = client.projAt(from);
        scene.processed.emplace(
            context.geoProcessor->doProcessing(scene.geometry, startModel, scene.view, startProjection));
    }
    // The ring buffers get the start frame's values here, so scene.mvp() is valid on the first
    // step.
    scene.poses.push_back(client.initialPoseAt(from));
    scene.projections.push_back(client.projAt(from));

    features::detectFeatures(*context.tracker, *context.storage, *scene.processed, from, settings);
    client.setQualityMetricAt(from, 0.0f);
    context.metrics[from] = 0.0f;
    context.metrics[to] = 0.0f;

    for (frame_t cur = from, next = from + dir; next != to; cur = next, next += dir) {
        if (!client.shouldContinueTracking(cur)) {
            return false;
        }
        context.step = {cur, next};
        WN_LOG_DEBUG << "Tracking from " << cur << " to " << next;

        std::optional<wn::geo::Geo> targetGeo;
        // targetBox is non-empty only when the target frame was processed as a keyframe, so only
        // then is the target geometry passed on.
        if (!context.targetBox.isEmpty()) {
            targetGeo = client.transformedGeoAt(to);
        }
        features::processFeaturesBeforeSolution(*context.storage, *context.tracker, scene.geometry,
                                                scene.processed->bbox2d(), targetGeo ? &*targetGeo : nullptr,
                                                context.targetBox, scene.processed->visibleFaceIds(), cur, next, to,
                                                settings, scene.mvp());

        const features::SelectionBuilder frameFeatures = context.storage->mutAt(next);
        const features::SelectionMutable enabled(frameFeatures.storageData, frameFeatures.view, next, std::nullopt,
                                                 true);
        // The 3D surface points and 2D image points come from the same selection at `next`, so
        // they are given to the calculator as one pair.
        const std::vector<wn::geo::SurfacePoint> surfacePoints = enabled.points3d();
        const std::vector<glm::vec2> imagePoints = enabled.points2d();
        WN_LOG_DEBUG << "Solving with " << imagePoints.size() << " enabled features";

        // The calculator is given both frames of the step and the recent poses and projections,
        // oldest first.
        auto [pose, projection, inliers] = calculator(client, cur, next, oldestFirst(scene.poses),
                                                      oldestFirst(scene.projections), surfacePoints, imagePoints);
        client.onTrackedResultAt(next, pose);
        client.setTrackedProjAt(next, projection);
        enabled.setInliers(inliers);
        // The inlier flags become the enabled flags, so features rejected by the solve are left
        // disabled at `next`.
        enabled.setEnabled(inliers);
        WN_LOG_DEBUG << "Got " << countSet(inliers) << " inliers after solving";

        scene.poses.push_back(pose);
        scene.projections.push_back(projection);
        scene.view = client.viewAt(next);
        wn::geo::Geo const& nextGeometry = client.transformedGeoAt(next);
        // The addresses are compared so that nothing is assigned when the client hands back
        // scene.geometry itself.
        if (&nextGeometry != &scene.geometry) {
            scene.geometry = nextGeometry;
        }
        scene.processed.reset(); // it refers to the processor's image, which the next processing replaces
        // The geometry is rendered at the freshly solved pose, so later steps and the
        // after-solution processing see the new frame's visibility and box.
        scene.processed.emplace(context.geoProcessor->doProcessing(scene.geometry, pose.model, scene.view, projection));

        const wn::math::AABBoxI box = scene.processed->bbox2d();
        WN_LOG_DEBUG << "Geo projection area: " << (box.x1 - box.x0) * (box.y1 - box.y0);
        const glm::mat4 mvp = scene.mvp();
        WN_LOG_VERB << "Model mat: " << glm::to_string(pose.model);
        WN_LOG_VERB << "Mvp mat: " << glm::to_string(mvp);

        // Receives the map of earlier frames' metrics, and only afterwards is the result for
        // `next` stored in it.
        const float metric =
            features::computeMedianReprErr(*context.storage, scene.geometry, context.metrics, next, settings, mvp);
        context.metrics[next] = metric;
        client.setQualityMetricAt(next, metric);
        WN_LOG_DEBUG << "Frame " << next << " metric: " << metric;

        // Runs after the metric, with the new frame's processed geometry and mvp.
        features::processFeaturesAfterSolution(*context.storage, *context.tracker, scene.geometry, *scene.processed,
                                               next, settings, mvp);
        WN_LOG_DEBUG << "Finished tracking from " << cur << " to " << next;
    }
    WN_LOG_DEBUG << "Finish tracking from frame " << from << " to frame " << to;
    return true;
}

} // namespace tracking::pipeline
