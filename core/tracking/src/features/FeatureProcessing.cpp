// Per-frame feature processing: detection, following, filtering and thinning of the features of
// one view.
#include "tracking/features/FeatureProcessing.h"

#include <optional>
#include <utility>
#include <vector>

#include "cn/scene/Geometer.h"
#include "logging/Logging.h"
#include "tracking/features/Filters.h"
#include "tracking/features/Thinning.h"

namespace tracking::features {
namespace {

// The features at `frame` that meet the criteria, writable.
SelectionMutable select(OneViewStorage const& storage, frame_t frame, std::optional<bool> enabled = std::nullopt,
                        std::optional<FrameType> frameType = std::nullopt)
{
    // Builds a writable selection over every id at `frame`; enabled and frame type narrow it only
    // when given, and the point status is never constrained. Each call makes a fresh selection, so
    // a count taken after a filter reflects that filter's writes.
    const SelectionBuilder at = storage.mutAt(frame);
    return SelectionMutable(at.storageData, at.view, at.frame, std::nullopt, enabled, std::nullopt, frameType);
}

SelectionMutable enabledOfType(OneViewStorage const& storage, frame_t frame, FrameType frameType)
{
    return select(storage, frame, true, frameType);
}

// The record's lists are indexed by position, so selectFrom on any of its lists yields values in
// the same order as points2d and the other accessors of the same selection.
detail::FrameData const& recordAt(Selection const& selection)
{
    return std::as_const(selection.storageData()).localAt(selection.view(), selection.frame());
}

// What is asked of the corner tracker to follow one frame type, and the predicted positions.
struct TrackRequest {
    // Ids and current positions of the features to follow; with a prediction they hold only the
    // features that got one.
    corners::Corners corners;
    // When engaged, one predicted image position per entry of `corners`, at the same index.
    std::optional<corners::PointList> predicted;
};

// The selected features, all of them; or, with a prediction, those whose face is visible and whose
// surface point lies on the geometry, each with its predicted position.
TrackRequest buildRequest(Selection const& selection, wn::geo::Geo const* geo, glm::mat4 const* prediction,
                          wn::geo::FaceIdSet const* visibleFaces)
{
    // Ids and points come from the same record walk, so index i of both belongs to the same
    // feature.
    std::vector<std::int32_t> ids = selection.selectFrom(recordAt(selection).ids);
    std::vector<glm::vec2> points = selection.points2d();
    // If any of the three inputs is null, no prediction is made and every selected feature is
    // sent.
    if (!geo || !prediction || !visibleFaces)
        return {{std::move(ids), std::move(points)}, std::nullopt};

    const std::vector<wn::geo::SurfacePoint> surfacePoints = selection.points3d();
    const std::vector<std::uint64_t> faceIds = selection.faceIds();
    // The prediction list starts engaged and empty, so the push_back below is valid.
    TrackRequest request{{}, corners::PointList{}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        glm::vec3 position(0.0f);
        // A feature on a face missing from visibleFaces, or whose surface point does not resolve,
        // is left out of the request altogether rather than sent without a prediction.
        if (!visibleFaces->contains(faceIds[i]) || !wn::geo::getSurfacePoint(*geo, surfacePoints[i], position))
            continue;
        // Homogeneous projection followed by the perspective divide, e.g. h = (200, 100, z, 2)
        // predicts (100, 50).
        const glm::vec4 h = *prediction * glm::vec4(position, 1.0f);
        request.corners.ids.push_back(ids[i]);
        request.corners.points.push_back(points[i]);
        request.predicted->push_back(glm::vec2(h.x / h.w, h.y / h.w));
    }
    return request;
}

void trackFeatures(corners::CornerTrackerI& tracker, OneViewStorage& storage, frame_t from, frame_t to,
                   FrameType frameType, wn::geo::Geo const* geo, glm::mat4 const* prediction,
                   wn::geo::FaceIdSet const* visibleFaces)
{
    // Only the enabled features of this frame type at `from` are offered to the tracker.
    const TrackRequest request = buildRequest(enabledOfType(storage, from, frameType), geo, prediction, visibleFaces);
    corners::CornersAndProperties tracked = tracker.track(from, to, request.corners, request.predicted);
    WN_LOG_DEBUG << "Tracking corners from " << from << " to " << to << ": " << request.corners.size() << " before, "
                 << tracked.size() << " after";
    // The tracker's output lists are moved into storage together, so they must come back aligned
    // by index.
    storage.setTracked(from, to, std::move(tracked.ids), std::move(tracked.points), std::move(tracked.qualities),
                       std::move(tracked.flowErrors), std::move(tracked.backtrackDistances));
}

// Follows one frame type from `from` to `to` (predicted when `prediction` is given), filters it by
// flow quality and thins it with the box and positions of `from`.
void preProcessFeatures(OneViewStorage& storage, corners::CornerTrackerI& tracker, FeatureSettings const& settings,
                        wn::geo::Geo const& geo, wn::math::AABBoxI const& box, wn::geo::FaceIdSet const& visibleFaces,
                        frame_t from, frame_t to, FrameType frameType, glm::mat4 const* prediction)
{
    const int typeNumber = static_cast<int>(frameType);
    WN_LOG_DEBUG << "Pre-processing features (frame type " << typeNumber << ")";
    // Only the predicted path passes geometry and visible faces; otherwise all three are null, so
    // buildRequest sends every selected feature without a prediction.
    if (prediction)
        trackFeatures(tracker, storage, from, to, frameType, &geo, prediction, &visibleFaces);
    else
        trackFeatures(tracker, storage, from, to, frameType, nullptr, nullptr, nullptr);
    WN_LOG_DEBUG << "Got " << enabledOfType(storage, to, frameType).count()
                 << " enabled features after corner tracking";

    // A quantile of 0 skips the flow filter; any value outside [0, 1) makes filterByFlowQuality
    // throw.
    if (settings.flowQualityQuantile != 0.0f) {
        filterByFlowQuality(enabledOfType(storage, to, frameType), settings.flowQualityQuantile);
        WN_LOG_DEBUG << "Filtering by flow quality: " << enabledOfType(storage, to, frameType).count()
                     << " enabled features after";
    }

    // Thinning rates the features followed into `to` by their qualities, but places them by their
    // positions at `from`. withIds re-selects the same ids at `from`, which requires them strictly
    // ascending, as the record walk yields them. The mask returned by thinFeatures is applied over
    // this `to` selection, so it needs exactly one bit per followed feature, or setEnabled throws.
    const SelectionMutable followed = enabledOfType(storage, to, frameType);
    std::vector<std::int32_t> ids = followed.selectFrom(recordAt(followed).ids);
    const std::vector<float> qualities = followed.selectFrom(recordAt(followed).qualities);
    const std::vector<glm::vec2> startPoints = storage.mutAt(from).withIds(std::move(ids)).points2d();
    followed.setEnabled(
        thinFeatures(startPoints, qualities, box, MIN_FEATURES_AFTER_THINNING, MAX_FEATURES_AFTER_THINNING));
    WN_LOG_DEBUG << "Thinning: " << enabledOfType(storage, to, frameType).count() << " enabled features after";
    WN_LOG_DEBUG << "Finished pre-processing features (frame type " << typeNumber << ")";
}

// Counts enabled features of every frame type at the frame.
std::size_t enabledCount(OneViewStorage const& storage, frame_t frame)
{
    return select(storage, frame, true).count();
}

// Each filter is applied to a fresh selection of the currently enabled features, so it only judges
// the survivors of the previous filter. The order is: error filter (when enabled), then
// off-object, then invisible.
void postProcessFeatures(OneViewStorage& storage, frame_t frame, FeatureSettings const& settings,
                         wn::geo::Geo const& geo, pipeline::ProcessedGeo const& processedGeo, glm::mat4 const& matrix)
{
    WN_LOG_DEBUG << "Post-processing features at frame " << frame;
    WN_LOG_DEBUG << "Having " << enabledCount(storage, frame) << " enabled features at frame " << frame;
    if (settings.errorFilterEnabled) {
        // filterByError lets a minimum number of features pass even if they exceed errorThreshold.
        filterByError(select(storage, frame, true), geo, matrix, settings.errorThreshold);
        WN_LOG_DEBUG << "Filtering by error: " << enabledCount(storage, frame) << " enabled features after";
    }
    filterOutOfObject(select(storage, frame, true), processedGeo);
    WN_LOG_DEBUG << "Filtering out of object: " << enabledCount(storage, frame) << " enabled features after";
    filterInvisible(select(storage, frame, true), processedGeo.visibleFaceIds());
    WN_LOG_DEBUG << "Filtering invisible: " << enabledCount(storage, frame) << " enabled features after";
}

} // namespace

void detectFeatures(corners::CornerTrackerI& tracker, OneViewStorage& storage,
                    pipeline::ProcessedGeo const& processedGeo, frame_t frame, FeatureSettings const& settings)
{
    // The selection has no enabled criterion, so disabled features also count as existing corners
    // for the detector.
    const Selection held = select(storage, frame);
    WN_LOG_DEBUG << "Corner detection at frame " << frame << " (" << held.count() << " existing ones)";
    const wn::math::AABBoxI box = processedGeo.bbox2d();
    // An empty 2D box means there is nothing to search, so nothing is added.
    if (box.isEmpty()) {
        WN_LOG_DEBUG << "Empty ROI, detection has been skipped";
        return;
    }

    const corners::Corners existing{held.selectFrom(recordAt(held).ids), held.points2d()};
    // Clear of the outline, new corners lie farther inside it than the flow window's half side: a window
    // that reaches past the outline follows the background in part, and the lag adds up along a track.
    const float margin =
        settings.detectionClearOfTheOutline ? static_cast<float>((tracker.flowWindowSide(box) + 1) / 2) : 0.0f;
    // For example, a flow window side of 21 gives margin = (21 + 1) / 2 = 11 in integer
    // arithmetic. insideMask then accepts only face pixels at least 11 pixels from any faceless
    // pixel. A margin of 1 or less, including the 0 used when the option is off, falls back to the
    // plain face mask.
    const corners::CornersAndProperties found =
        tracker.detect(frame, existing, box, insideMask(processedGeo.idImage(), box, margin));

    std::vector<wn::geo::SurfacePoint> surfacePoints;
    std::vector<std::uint64_t> faceIds;
    // surfacePoints and faceIds grow only for corners marked here, in order, so they stay aligned
    // with found[onObject].
    std::vector<bool> onObject(found.size(), false);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Both outputs: without a position the geometer answers the face untested.
        glm::vec3 position(0.0f);
        wn::geo::SurfacePoint surfacePoint;
        const std::uint64_t face = processedGeo.geometer().unproject(found.points[i], &position, &surfacePoint);
        // Corners that hit no face, or an ignored face, are discarded and never stored.
        if (face == cn::scene::NO_FACE_HIT || processedGeo.processor().ignoredFaces().contains(face))
            continue;
        onObject[i] = true;
        surfacePoints.push_back(surfacePoint);
        faceIds.push_back(face);
    }
    corners::CornersAndProperties added = found[onObject];
    // storage.addNew needs the surface points, face ids and corner lists to be the same length and
    // in the same order.
    storage.addNew(frame, surfacePoints, faceIds, std::move(added.ids), std::move(added.points),
                   std::move(added.qualities), std::move(added.flowErrors), std::move(added.backtrackDistances));
    WN_LOG_DEBUG << "Added " << surfacePoints.size() << " new corners at frame " << frame;
}

void processFeaturesBeforeSolution(OneViewStorage& storage, corners::CornerTrackerI& tracker, wn::geo::Geo const& geo,
                                   wn::math::AABBoxI const& previousBox, wn::geo::Geo const* lastFrameGeo,
                                   std::optional<wn::math::AABBoxI> const& lastFrameBox,
                                   wn::geo::FaceIdSet const& previousVisibleFaces, frame_t previousFrame,
                                   frame_t currentFrame, frame_t lastFrame, FeatureSettings const& settings,
                                   glm::mat4 const& prediction)
{
    // FROM and MID features are followed from the previous frame without a prediction, both
    // thinned with the previous frame's box.
    preProcessFeatures(storage, tracker, settings, geo, previousBox, previousVisibleFaces, previousFrame, currentFrame,
                       FrameType::FROM, nullptr);
    preProcessFeatures(storage, tracker, settings, geo, previousBox, previousVisibleFaces, previousFrame, currentFrame,
                       FrameType::MID, nullptr);
    // Features born at the range's last frame are followed from there, never frame by frame.
    if (lastFrameGeo && lastFrameBox && !lastFrameBox->isEmpty())
        preProcessFeatures(storage, tracker, settings, *lastFrameGeo, *lastFrameBox, previousVisibleFaces, lastFrame,
                           currentFrame, FrameType::TO, &prediction);
}

void processFeaturesAfterSolution(OneViewStorage& storage, corners::CornerTrackerI& tracker, wn::geo::Geo const& geo,
                                  pipeline::ProcessedGeo const& processedGeo, frame_t frame,
                                  FeatureSettings const& settings, glm::mat4 const& matrix)
{
    // Filtering runs before detection, so the new corners are placed around the features that were
    // just disabled as well as the surviving ones, because detection counts disabled features as
    // existing.
    postProcessFeatures(storage, frame, settings, geo, processedGeo, matrix);
    detectFeatures(tracker, storage, processedGeo, frame, settings);
    WN_LOG_DEBUG << "Finished post-processing features at frame " << frame;
    WN_LOG_DEBUG << "Enabled features count. "
                 << "From " << enabledOfType(storage, frame, FrameType::FROM).count() << ", to "
                 << enabledOfType(storage, frame, FrameType::TO).count() << ", mid "
                 << enabledOfType(storage, frame, FrameType::MID).count();
}

} // namespace tracking::features
