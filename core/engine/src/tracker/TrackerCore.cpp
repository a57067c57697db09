// The operations both trackers share, over the members each tracker hands them.
#include "wn/detail/TrackerCore.h"

#include "cn/pnp/RigidStudmarkSolver.h"
#include "cn/scene/Geometer.h"
#include "wn/detail/GeometryScale.h"
#include "wn/detail/PinQueries.h"
#include "wn/detail/Projector.h"
#include "wn/detail/TrackRemoval.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/Projection.h"

#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wn::detail {

namespace {
// The range removals of the results store, each followed by the same removal of the subject's keys.
struct StoreAndSubjectKeys {
    // Implements the operations both trackers share, on top of accessors each tracker supplies:
    // results store, camera, tracked subject, pin storage, keyframe set, check table and the
    // track-focal-length setting. Setters validate through checks::require or requireContract
    // before touching state. Calls that write many poses first compute and check all of them, so a
    // failure writes none. Projections take the focal length from the store's mode and can fit
    // near and far to the subject's box. insertKeyframe and the removal paths keep keyframes,
    // pins, stored poses and subject keys in step.
    SolidWatchResultsStorageI& store;
    TrackedSubjectI& subject;

    // Lets the removal helpers clear the results store and the subject keys in one call.
    void removeTrackData(int frame)
    {
        store.removeTrackData(frame);
        subject.removeSubjectKey(frame);
    }
    void removeTrackData(int from, int to)
    {
        store.removeTrackData(from, to);
        subject.removeSubjectKeys(from, to);
    }
    void removeTrackDataBefore(int frame)
    {
        store.removeTrackDataBefore(frame);
        subject.removeSubjectKeysBefore(frame);
    }
    void removeTrackDataAfter(int frame)
    {
        store.removeTrackDataAfter(frame);
        subject.removeSubjectKeysAfter(frame);
    }
};

glm::vec2 imageOf(glm::mat4 const& transform, glm::vec3 const& point)
{
    // Perspective divide, so a point with w equal to zero gives non-finite coordinates.
    const glm::vec4 clip = transform * glm::vec4(point, 1.0f);
    return {clip.x / clip.w, clip.y / clip.w};
}

} // namespace

glm::mat4 TrackerOperations::projectionMat(int frame) const
{
    return withNearAndFar(frame, projectionWithModeFocalLength(store(), camera(), frame));
}

glm::mat4 TrackerOperations::withNearAndFar(int frame, glm::mat4 const& projection) const
{
    // When fitting is on, near and far come from the subject's box at that frame, seen through
    // view times model.
    if (!fitsNearAndFar()) {
        return projection;
    }
    return setBBoxBasedNearAndFar(projection, subject().subjectBoxAt(frame),
                                  camera().view(frame) * store().modelMatAt(frame));
}

cn::scene::Mvp TrackerOperations::mvpAt(int frame) const
{
    const glm::mat4 view = camera().view(frame);
    return {store().modelMatAt(frame), view, glm::inverse(view), projectionMat(frame)};
}

float TrackerOperations::getFocalLength(int frame) const
{
    return focalLengthOfMode(store(), camera(), frame);
}

void TrackerOperations::setFocalLengthMode(FocalLengthMode mode)
{
    // The setting is cleared only when a switch into zoom mode actually happened. A fresh zoom
    // mode therefore starts unset, and trackFocalLength reads that as false.
    if (switchFocalLengthMode(store(), camera(), mode) && mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        trackFocalLengthSetting().reset();
    }
}

void TrackerOperations::setStaticFocalLength(float focalLength)
{
    // The checks run in order: mode as a contract, then value, then projection with frame 0's
    // camera. The store is written only if all three pass.
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH,
                            checkTable().setStaticFocalLength);
    checks::require(usableFocalLength(focalLength), checkTable().staticFocalLengthValue);
    // Checked at frame 0, where the modes start from, as the state reader does.
    checks::require(focalLengthProjects(camera().projection(0), focalLength), checkTable().staticFocalLengthProjection);
    store().setStaticFocalLength(focalLength);
}

void TrackerOperations::setDefaultZoomFocalLength(float focalLength)
{
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checkTable().setDefaultZoomFocalLength);
    checks::require(usableFocalLength(focalLength), checkTable().defaultZoomFocalLengthValue);
    checks::require(focalLengthProjects(camera().projection(0), focalLength),
                    checkTable().defaultZoomFocalLengthProjection);
    store().setDefaultZoomFocalLength(focalLength);
}

void TrackerOperations::setZoomFocalLength(int keyframe, float focalLength)
{
    // Unlike the default, a keyframe's zoom focal length is checked against that keyframe's own
    // projection.
    checks::require(isKeyAt(keyframe), checkTable().setZoomFocalLengthKeyframe);
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checkTable().setZoomFocalLengthMode);
    checks::require(usableFocalLength(focalLength), checkTable().zoomFocalLengthValue);
    checks::require(focalLengthProjects(camera().projection(keyframe), focalLength),
                    checkTable().zoomFocalLengthProjection);
    store().setZoomFocalLengthAt(keyframe, focalLength);
}

bool TrackerOperations::storedFocalLengthsProject() const
{
    return detail::storedFocalLengthsProject(store(), camera());
}

void TrackerOperations::setTrackFocalLength(bool on)
{
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checkTable().setTrackFocalLength);
    trackFocalLengthSetting() = on;
}

bool TrackerOperations::trackFocalLength() const
{
    // This is false outside zoom mode whatever was set, and false in zoom mode until a value is
    // set.
    return store().focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH && trackFocalLengthSetting().value_or(false);
}

void TrackerOperations::setScale(float scale)
{
    checks::require(nonzeroScale(scale), checkTable().setScale);
    // A scale that is not a number would turn the geometry, and every pose built on it, into NaN.
    checks::require(std::isfinite(scale), checkTable().setScaleFinite);
    // A ratio of exactly 1 returns before the geometry check and changes nothing.
    if (scale / subject().subjectScale() == 1.0f) {
        return;
    }
    checks::require(subject().subjectFitsScale(scale), checkTable().setScaleGeometry);
    subject().setSubjectScale(scale);
}

void TrackerOperations::setScaleWithReposition(float scale)
{
    checks::require(nonzeroScale(scale), checkTable().setScaleWithReposition);
    checks::require(std::isfinite(scale), checkTable().setScaleWithRepositionFinite);
    // A scale far from the current one would move the poses to infinity or onto the camera.
    const float ratio = scale / subject().subjectScale();
    // A ratio that overflows, or underflows to zero, is refused.
    checks::require(std::isfinite(ratio) && ratio != 0.0f, checkTable().setScaleWithRepositionRatio);
    if (ratio == 1.0f) {
        return;
    }
    checks::require(subject().subjectFitsScale(scale), checkTable().setScaleWithRepositionGeometry);
    // A finite ratio still overflows a pose far enough from its camera: none is written unless all are.
    const std::vector<TrackedPose> poses = repositionedPoses(store(), camera(), ratio);
    checks::require(std::all_of(poses.begin(), poses.end(), [](TrackedPose const& p) { return isFinite(p.model); }),
                    checkTable().setScaleWithRepositionPoses);
    // This is reached only when every repositioned pose is finite. The subject's scale changes
    // after the poses are written.
    for (TrackedPose const& pose : poses) {
        store().setModelMatAt(pose.frame, pose.model);
    }
    subject().setSubjectScale(scale);
}

void TrackerOperations::setKeyframe(int frame, glm::mat4 const& model)
{
    // Existing keyframes are refused here, and updateModelMat is the path for changing them.
    checks::require(!isKeyAt(frame), checkTable().setKeyframe);
    checks::require(isFinite(model), checkTable().setKeyframeModel);
    insertKeyframe(frame, model);
}

void TrackerOperations::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    checks::require(!isKeyAt(frame), checkTable().setKeyframeWithFocalLength);
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            checkTable().setKeyframeWithFocalLengthMode);
    checks::require(usableFocalLength(focalLength), checkTable().keyframeFocalLengthValue);
    const float width = static_cast<float>(camera().imageSize().first);
    // The given value is converted with the image width. The converted pixel value is the one
    // checked and stored.
    const float pixels = math::fromEquivalentFocalLength(focalLength, width);
    checks::require(focalLengthProjects(camera().projection(frame), pixels),
                    checkTable().keyframeFocalLengthProjection);
    // Every check comes before insertKeyframe, so a refused call adds no keyframe and stores no
    // focal length.
    checks::require(isFinite(model), checkTable().setKeyframeWithFocalLengthModel);
    insertKeyframe(frame, model);
    store().setZoomFocalLengthAt(frame, pixels);
}

void TrackerOperations::insertKeyframe(int frame, glm::mat4 const& model)
{
    // Callers do the checks first, because this writes the set, the pose and the subject key
    // unconditionally.
    keyframeSet().insert(frame);
    store().setModelMatAt(frame, model);
    subject().keySubjectAt(frame);
}

void TrackerOperations::updateModelMat(int keyframe, glm::mat4 const& model)
{
    checks::require(isKeyAt(keyframe), checkTable().updateModelMat);
    checks::require(isFinite(model), checkTable().updateModelMatModel);
    store().setModelMatAt(keyframe, model);
}

void TrackerOperations::setDefaultModelMat(glm::mat4 const& model)
{
    checks::require(isFinite(model), checkTable().setDefaultModelMatModel);
    store().setDefaultModelMat(model);
}

glm::mat4 TrackerOperations::centeredModelMat(int frame, checks::Check const& check) const
{
    // The caller's check is passed on, so a failure names the calling operation's entry.
    return finiteCenterModelMat(subject().subjectGeoAt(frame), projectionMat(frame), camera().view(frame), check);
}

void TrackerOperations::centerGeo(int keyframe)
{
    checks::require(isKeyAt(keyframe), checkTable().centerGeo);
    // Going through updateModelMat means the centered pose is also checked for finiteness before
    // it is stored.
    updateModelMat(keyframe, centeredModelMat(keyframe, checkTable().centerGeoPose));
}

void TrackerOperations::removeKeyframe(int keyframe)
{
    checks::require(isKeyAt(keyframe), checkTable().removeKeyframe);
    // Pins, track data and the subject key for this frame go together with the key.
    keyframeSet().erase(keyframe);
    pinStorage().removePinsKeys(keyframe);
    store().removeTrackData(keyframe);
    subject().removeSubjectKey(keyframe);
}

void TrackerOperations::removeTrackBetweenKeyframes(int frame)
{
    StoreAndSubjectKeys targets{store(), subject()};
    // Each keyframe the helper drops goes through removeKeyframe, so its pins and subject key go
    // too.
    detail::removeTrackBetweenKeyframes(keyframeSet(), targets, frame,
                                        [this](int keyframe) { removeKeyframe(keyframe); });
}

void TrackerOperations::removeTrackInDirection(int frame, bool forward)
{
    StoreAndSubjectKeys targets{store(), subject()};
    detail::removeTrackInDirection(keyframeSet(), targets, frame, forward,
                                   [this](int keyframe) { removeKeyframe(keyframe); });
}

void TrackerOperations::removeAllTrackDataAndKeyframes()
{
    // Pin keys are removed per keyframe before the set is cleared, because the loop reads the set.
    for (int keyframe : keyframeSet()) {
        pinStorage().removePinsKeys(keyframe);
    }
    keyframeSet().clear();
    store().removeAllTrackData();
    subject().removeAllSubjectKeys();
}

std::optional<Pin> TrackerOperations::pin(int frame, std::size_t i) const
{
    std::optional<Pin> found = pinOnFrame(pinStorage(), frame, i, mvpAt(frame), subject().subjectGeoAt(frame));
    // A pin absent on the frame comes back empty, while a present one must project to a finite
    // image position.
    checks::require(!found || isFinite(found->imgPos()), checkTable().pinPosition);
    return found;
}

std::vector<Pin> TrackerOperations::pins(int frame) const
{
    const cn::scene::Mvp mvp = mvpAt(frame);
    geo::Geo const& geometry = subject().subjectGeoAt(frame);
    std::vector<Pin> present;
    for (std::size_t i = 0; i < pinStorage().pinsCount(); ++i) {
        if (std::optional<Pin> found = pinOnFrame(pinStorage(), frame, i, mvp, geometry)) {
            // A single non-finite pin fails the whole call.
            checks::require(isFinite(found->imgPos()), checkTable().pinsPositions);
            present.push_back(*found);
        }
    }
    return present;
}

std::vector<ProjectedPin> TrackerOperations::projectedPins(int frame) const
{
    std::vector<ProjectedPin> projected = projectPins(pinStorage(), frame, mvpAt(frame), subject().subjectGeoAt(frame));
    checks::require(
        std::all_of(projected.begin(), projected.end(),
                    [](ProjectedPin const& p) { return isFinite(p.imgPos()) && isFinite(p.surfacePoint()); }),
        checkTable().projectedPinsPositions);
    return projected;
}

std::optional<Pin> TrackerOperations::addPin(int frame, glm::vec2 const& position)
{
    checks::require(imagePointWithinReach(position), checkTable().addPinPosition);
    const std::optional<geo::SurfacePoint> surfacePoint = pickSurfacePoint(frame, position);
    // A click that misses the geometry returns empty, without adding a keyframe or a pin.
    if (!surfacePoint) {
        return std::nullopt;
    }
    checks::require(isFinite(surfacePoint->bar), checkTable().addPinSurfacePoint);
    if (!isKeyAt(frame)) {
        // A pin on a non-key frame first makes that frame a keyframe with its current stored pose.
        setKeyframe(frame, store().modelMatAt(frame));
    }
    const Pin pin(position, *surfacePoint, true);
    pinStorage().addPin(frame, pin);
    return pin;
}

void TrackerOperations::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    checks::require(isKeyAt(keyframe), checkTable().movePinKeyframe);
    checks::require(i < pinStorage().pinsCount(), checkTable().movePinIndex);
    checks::require(imagePointWithinReach(position), checkTable().movePinPosition);
    pinStorage().movePin(keyframe, i, position);
}

void TrackerOperations::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    checks::require(isKeyAt(keyframe), checkTable().pinEnableKeyframe);
    checks::require(i < pinStorage().pinsCount(), checkTable().pinEnableIndex);
    pinStorage().pinEnable(keyframe, i, enabled);
}

void TrackerOperations::togglePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), checkTable().togglePinsKeyframe);
    pinStorage().togglePins(keyframe);
}

void TrackerOperations::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    checks::require(isKeyAt(keyframe), checkTable().toggleListedPinsKeyframe);
    // Every index is checked before anything toggles, so one bad index leaves all pins unchanged.
    // The 64-bit indices are then converted to size_t for the storage.
    for (std::uint64_t i : indices) {
        checks::require(i < pinStorage().pinsCount(), checkTable().toggleListedPinsIndex);
    }
    pinStorage().togglePins(keyframe, std::vector<std::size_t>(indices.begin(), indices.end()));
}

void TrackerOperations::removePin(std::size_t i)
{
    checks::require(i < pinStorage().pinsCount(), checkTable().removePinIndex);
    pinStorage().removePin(i);
}

void TrackerOperations::springPinsBack(int keyframe)
{
    checks::require(isKeyAt(keyframe), checkTable().springPinsBack);
    pinStorage().springPinsBack(keyframe);
}

void TrackerOperations::fixatePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), checkTable().fixatePins);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    const Projector projector(subject().subjectGeoAt(keyframe), mvp);
    // The pins without a position of their own there get the one they are drawn at: none is written
    // unless every one is finite.
    for (std::size_t i = 0; i < pinStorage().pinsCount(); ++i) {
        checks::require(isFinite(projector(pinStorage().pins[i].surfacePoint)), checkTable().fixatePinsPositions);
    }
    pinStorage().fixate(keyframe, projector);
}

std::optional<geo::SurfacePoint> TrackerOperations::pickSurfacePoint(int frame, glm::vec2 const& position) const
{
    const auto hit =
        cn::scene::getIntersection(subject().subjectGeoAt(frame), mvpAt(frame), position, cullsBackFaces());
    if (!hit) {
        return std::nullopt;
    }
    return hit->second;
}

std::optional<geo::SurfacePoint> TrackerOperations::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    std::optional<geo::SurfacePoint> picked = pickSurfacePoint(frame, position);
    // A miss comes back empty, and a hit with non-finite barycentric coordinates fails.
    checks::require(!picked || isFinite(picked->bar), checkTable().surfacePointPicked);
    return picked;
}

std::optional<glm::vec3> TrackerOperations::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    std::optional<glm::vec3> placed = pointFromSurface(subject().subjectGeoAt(frame), store().modelMatAt(frame), sp);
    // The input surface point is checked as well, so a non-finite one fails even when nothing is
    // placed.
    checks::require(isFinite(sp.bar) && (!placed || isFinite(*placed)), checkTable().pointFromSurface);
    return placed;
}

std::optional<glm::mat4> TrackerOperations::getModelOrientedPointFromSurface(int frame,
                                                                             geo::SurfacePoint const& sp) const
{
    std::optional<glm::mat4> placed =
        modelOrientedPointFromSurface(subject().subjectGeoAt(frame), store().modelMatAt(frame), sp);
    checks::require(isFinite(sp.bar) && (!placed || isFinite(*placed)), checkTable().modelOrientedPointFromSurface);
    return placed;
}

std::optional<glm::mat4> TrackerOperations::getNormalBaseOrientedPointFromSurface(int frame,
                                                                                  geo::SurfacePoint const& sp) const
{
    std::optional<glm::mat4> placed =
        normalBaseOrientedPointFromSurface(subject().subjectGeoAt(frame), store().modelMatAt(frame), sp);
    checks::require(isFinite(sp.bar) && (!placed || isFinite(*placed)),
                    checkTable().normalBaseOrientedPointFromSurface);
    return placed;
}

void TrackerOperations::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                          int frame, std::vector<bool> const& fixedDofs,
                                                          AnchorPoints const& anchors)
{
    checks::requireContract(store().focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH,
                            checkTable().recalculateForNewFocalLength);
    // All three checks precede the early return, so equal but unusable focal lengths still fail.
    checks::require(usableFocalLength(oldFocalLength) && usableFocalLength(newFocalLength),
                    checkTable().recalculateFocalLengthValues);
    const glm::mat4 cameraProjection = camera().projection(0);
    checks::require(focalLengthProjects(cameraProjection, oldFocalLength) &&
                        focalLengthProjects(cameraProjection, newFocalLength),
                    checkTable().recalculateFocalLengthProjections);
    if (newFocalLength == oldFocalLength) {
        return;
    }
    std::vector<int> frames = store().trackframes();
    if (!includeFrame) {
        // Excluding the frame removes every occurrence of it from the tracked frames.
        std::erase(frames, frame);
    }
    // With no frames left, nothing is solved and the static focal length keeps its old value.
    if (frames.empty()) {
        return;
    }
    // Every pose is solved before any is written, each with the focal lengths put in as the static one
    // would be in turn; the static value ends as the last frame's solve leaves it.
    std::vector<TrackedPose> poses;
    bool lastSolved = false;
    for (int f : frames) {
        const glm::mat4 model = store().modelMatAt(f);
        const glm::mat4 view = camera().view(f);
        const cn::scene::Mvp oldMvp{model, view, glm::inverse(view),
                                    projectionWithStaticFocalLength(f, oldFocalLength)};
        std::vector<glm::vec2> imagePoints;
        std::vector<glm::vec3> objectPoints;
        // Pins projected with the old focal length give the image points that the new pose must
        // reproduce.
        for (ProjectedPin const& pin : projectPins(pinStorage(), f, oldMvp, subject().subjectGeoAt(f))) {
            imagePoints.push_back(pin.imgPos());
            objectPoints.push_back(pin.objectPoint());
        }
        // The anchors hold the whole geometry where the old focal length showed it.
        const glm::mat4 oldTransform = oldMvp.projection * view * model;
        // The anchors callable receives the pin count and returns extra object points, each imaged
        // with the old transform.
        for (glm::vec3 const& anchor : anchors(objectPoints.size())) {
            objectPoints.push_back(anchor);
            imagePoints.push_back(imageOf(oldTransform, anchor));
        }
        // A frame with fewer than four correspondences keeps its pose. For example, frames {3, 7}
        // where frame 7 has three points rewrite frame 3 but keep the old static value.
        lastSolved = objectPoints.size() >= 4;
        if (!lastSolved) {
            continue;
        }
        const cn::scene::Mvp newMvp{model, view, glm::inverse(view),
                                    projectionWithStaticFocalLength(f, newFocalLength)};
        // The pose is solved under the new projection, with fixedDofs passed to the solver.
        const cn::pnp::RigidStudmarkSolver solver(newMvp, fixedDofs);
        poses.push_back({f, solver.findTransformation(imagePoints, objectPoints)});
    }
    // No pose is written unless all solved poses are finite.
    checks::require(std::all_of(poses.begin(), poses.end(), [](TrackedPose const& p) { return isFinite(p.model); }),
                    checkTable().recalculatePoses);
    for (TrackedPose const& pose : poses) {
        store().setModelMatAt(pose.frame, pose.model);
    }
    store().setStaticFocalLength(lastSolved ? newFocalLength : oldFocalLength);
}

glm::mat4 TrackerOperations::projectionWithStaticFocalLength(int frame, float focalLength) const
{
    // This swaps the focal length into the camera's projection for the frame, then fits near and
    // far as projectionMat does.
    return withNearAndFar(frame, math::setFocalLength(camera().projection(frame), focalLength));
}

} // namespace wn::detail
