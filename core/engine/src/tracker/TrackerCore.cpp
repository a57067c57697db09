// The operations both trackers share, over the members they hand in.
#include "wn/detail/TrackerCore.h"

#include "cn/pnp/RigidStudmarkSolver.h"
#include "cn/scene/Geometer.h"
#include "wn/detail/PinQueries.h"
#include "wn/detail/Projector.h"
#include "wn/detail/TrackRemoval.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/Projection.h"

#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace wn::detail {

namespace {
// The range removals of the results store, each followed by the same removal of the subject's keys.
struct StoreAndSubjectKeys {
    SolidWatchResultsStorageI& store;
    TrackedSubjectI& subject;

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
    const glm::vec4 clip = transform * glm::vec4(point, 1.0f);
    return {clip.x / clip.w, clip.y / clip.w};
}
} // namespace

glm::mat4 TrackerCore::projectionMat(int frame) const
{
    const glm::mat4 projection = projectionWithModeFocalLength(m.store, m.camera, frame);
    if (!m.automaticFarAndNear) {
        return projection;
    }
    return setBBoxBasedNearAndFar(projection, m.subject.subjectBoxAt(frame),
                                  m.camera.view(frame) * m.store.modelMatAt(frame));
}

cn::scene::Mvp TrackerCore::mvpAt(int frame) const
{
    const glm::mat4 view = m.camera.view(frame);
    return {m.store.modelMatAt(frame), view, glm::inverse(view), projectionMat(frame)};
}

float TrackerCore::getFocalLength(int frame) const
{
    return focalLengthOfMode(m.store, m.camera, frame);
}

void TrackerCore::setFocalLengthMode(FocalLengthMode mode)
{
    if (switchFocalLengthMode(m.store, m.camera, mode) && mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        m.trackFocalLength.reset();
    }
}

void TrackerCore::setStaticFocalLength(float focalLength)
{
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH,
                            m.checks.setStaticFocalLength);
    m.store.setStaticFocalLength(focalLength);
}

void TrackerCore::setDefaultZoomFocalLength(float focalLength)
{
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            m.checks.setDefaultZoomFocalLength);
    m.store.setDefaultZoomFocalLength(focalLength);
}

void TrackerCore::setZoomFocalLength(int keyframe, float focalLength)
{
    checks::require(isKeyAt(keyframe), m.checks.setZoomFocalLengthKeyframe);
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            m.checks.setZoomFocalLengthMode);
    m.store.setZoomFocalLengthAt(keyframe, focalLength);
}

void TrackerCore::setTrackFocalLength(bool on)
{
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            m.checks.setTrackFocalLength);
    m.trackFocalLength = on;
}

bool TrackerCore::trackFocalLength() const
{
    return m.store.focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH && m.trackFocalLength.value_or(false);
}

void TrackerCore::setScale(float scale)
{
    checks::require(scale != 0.0f, m.checks.setScale);
    // A scale that is not a number would turn the geometry, and every pose built on it, into NaN.
    checks::require(std::isfinite(scale), m.checks.setScaleFinite);
    if (scale / m.subject.subjectScale() == 1.0f) {
        return;
    }
    m.subject.setSubjectScale(scale);
}

void TrackerCore::setScaleWithReposition(float scale)
{
    checks::require(scale != 0.0f, m.checks.setScaleWithReposition);
    checks::require(std::isfinite(scale), m.checks.setScaleWithRepositionFinite);
    const float ratio = scale / m.subject.subjectScale();
    if (ratio == 1.0f) {
        return;
    }
    repositionTrackedFrames(m.store, m.camera, ratio);
    m.subject.setSubjectScale(scale);
}

void TrackerCore::setKeyframe(int frame, glm::mat4 const& model)
{
    checks::require(!isKeyAt(frame), m.checks.setKeyframe);
    insertKeyframe(frame, model);
}

void TrackerCore::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    checks::require(!isKeyAt(frame), m.checks.setKeyframeWithFocalLength);
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::ZOOM_FOCAL_LENGTH,
                            m.checks.setKeyframeWithFocalLengthMode);
    insertKeyframe(frame, model);
    const float width = static_cast<float>(m.camera.imageSize().first);
    m.store.setZoomFocalLengthAt(frame, math::fromEquivalentFocalLength(focalLength, width));
}

void TrackerCore::insertKeyframe(int frame, glm::mat4 const& model)
{
    m.keyframes.insert(frame);
    m.store.setModelMatAt(frame, model);
    m.subject.keySubjectAt(frame);
}

void TrackerCore::updateModelMat(int keyframe, glm::mat4 const& model)
{
    checks::require(isKeyAt(keyframe), m.checks.updateModelMat);
    m.store.setModelMatAt(keyframe, model);
}

glm::mat4 TrackerCore::centeredModelMat(int frame) const
{
    return centerModelMat(m.subject.subjectGeoAt(frame), projectionMat(frame), m.camera.view(frame));
}

void TrackerCore::centerGeo(int keyframe)
{
    checks::require(isKeyAt(keyframe), m.checks.centerGeo);
    updateModelMat(keyframe, centeredModelMat(keyframe));
}

void TrackerCore::removeKeyframe(int keyframe)
{
    checks::require(isKeyAt(keyframe), m.checks.removeKeyframe);
    m.keyframes.erase(keyframe);
    m.pins.removePinsKeys(keyframe);
    m.store.removeTrackData(keyframe);
    m.subject.removeSubjectKey(keyframe);
}

void TrackerCore::removeTrackBetweenKeyframes(int frame)
{
    StoreAndSubjectKeys targets{m.store, m.subject};
    detail::removeTrackBetweenKeyframes(m.keyframes, targets, frame,
                                        [this](int keyframe) { removeKeyframe(keyframe); });
}

void TrackerCore::removeTrackInDirection(int frame, bool forward)
{
    StoreAndSubjectKeys targets{m.store, m.subject};
    detail::removeTrackInDirection(m.keyframes, targets, frame, forward,
                                   [this](int keyframe) { removeKeyframe(keyframe); });
}

void TrackerCore::removeAllTrackDataAndKeyframes()
{
    for (int keyframe : m.keyframes) {
        m.pins.removePinsKeys(keyframe);
    }
    m.keyframes.clear();
    m.store.removeAllTrackData();
    m.subject.removeAllSubjectKeys();
}

std::optional<Pin> TrackerCore::pin(int frame, std::size_t i) const
{
    return pinOnFrame(m.pins, frame, i, mvpAt(frame), m.subject.subjectGeoAt(frame));
}

std::vector<Pin> TrackerCore::pins(int frame) const
{
    const cn::scene::Mvp mvp = mvpAt(frame);
    geo::Geo const& geometry = m.subject.subjectGeoAt(frame);
    std::vector<Pin> present;
    for (std::size_t i = 0; i < m.pins.pinsCount(); ++i) {
        if (std::optional<Pin> found = pinOnFrame(m.pins, frame, i, mvp, geometry)) {
            present.push_back(*found);
        }
    }
    return present;
}

std::vector<ProjectedPin> TrackerCore::projectedPins(int frame) const
{
    return projectPins(m.pins, frame, mvpAt(frame), m.subject.subjectGeoAt(frame));
}

std::optional<Pin> TrackerCore::addPin(int frame, glm::vec2 const& position)
{
    const std::optional<geo::SurfacePoint> surfacePoint = getSurfacePoint(frame, position);
    if (!surfacePoint) {
        return std::nullopt;
    }
    if (!isKeyAt(frame)) {
        setKeyframe(frame, m.store.modelMatAt(frame));
    }
    const Pin pin(position, *surfacePoint, true);
    m.pins.addPin(frame, pin);
    return pin;
}

void TrackerCore::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    checks::require(isKeyAt(keyframe), m.checks.movePinKeyframe);
    checks::require(i < m.pins.pinsCount(), m.checks.movePinIndex);
    m.pins.movePin(keyframe, i, position);
}

void TrackerCore::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    checks::require(isKeyAt(keyframe), m.checks.pinEnableKeyframe);
    checks::require(i < m.pins.pinsCount(), m.checks.pinEnableIndex);
    m.pins.pinEnable(keyframe, i, enabled);
}

void TrackerCore::togglePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), m.checks.togglePinsKeyframe);
    m.pins.togglePins(keyframe);
}

void TrackerCore::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    checks::require(isKeyAt(keyframe), m.checks.toggleListedPinsKeyframe);
    for (std::uint64_t i : indices) {
        checks::require(i < m.pins.pinsCount(), m.checks.toggleListedPinsIndex);
    }
    m.pins.togglePins(keyframe, std::vector<std::size_t>(indices.begin(), indices.end()));
}

void TrackerCore::removePin(std::size_t i)
{
    checks::require(i < m.pins.pinsCount(), m.checks.removePinIndex);
    m.pins.removePin(i);
}

void TrackerCore::springPinsBack(int keyframe)
{
    checks::require(isKeyAt(keyframe), m.checks.springPinsBack);
    m.pins.springPinsBack(keyframe);
}

void TrackerCore::fixatePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), m.checks.fixatePins);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    m.pins.fixate(keyframe, Projector(m.subject.subjectGeoAt(keyframe), mvp));
}

std::optional<geo::SurfacePoint> TrackerCore::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    const auto hit =
        cn::scene::getIntersection(m.subject.subjectGeoAt(frame), mvpAt(frame), position, m.backFaceCulling);
    if (!hit) {
        return std::nullopt;
    }
    return hit->second;
}

std::optional<glm::vec3> TrackerCore::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return pointFromSurface(m.subject.subjectGeoAt(frame), m.store.modelMatAt(frame), sp);
}

std::optional<glm::mat4> TrackerCore::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return modelOrientedPointFromSurface(m.subject.subjectGeoAt(frame), m.store.modelMatAt(frame), sp);
}

std::optional<glm::mat4> TrackerCore::getNormalBaseOrientedPointFromSurface(int frame,
                                                                            geo::SurfacePoint const& sp) const
{
    return normalBaseOrientedPointFromSurface(m.subject.subjectGeoAt(frame), m.store.modelMatAt(frame), sp);
}

void TrackerCore::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                    int frame, std::vector<bool> const& fixedDofs,
                                                    AnchorPoints const& anchors)
{
    checks::requireContract(m.store.focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH,
                            m.checks.recalculateForNewFocalLength);
    if (newFocalLength == oldFocalLength) {
        return;
    }
    std::vector<int> frames = m.store.trackframes();
    if (!includeFrame) {
        std::erase(frames, frame);
    }
    for (int f : frames) {
        m.store.setStaticFocalLength(oldFocalLength);
        std::vector<glm::vec2> imagePoints;
        std::vector<glm::vec3> objectPoints;
        for (ProjectedPin const& pin : projectedPins(f)) {
            imagePoints.push_back(pin.imgPos());
            objectPoints.push_back(pin.objectPoint());
        }
        // The anchors hold the whole geometry where the old focal length showed it.
        const glm::mat4 view = m.camera.view(f);
        const glm::mat4 oldTransform = projectionMat(f) * view * m.store.modelMatAt(f);
        for (glm::vec3 const& anchor : anchors(objectPoints.size())) {
            objectPoints.push_back(anchor);
            imagePoints.push_back(imageOf(oldTransform, anchor));
        }
        if (objectPoints.size() < 4) {
            continue;
        }
        m.store.setStaticFocalLength(newFocalLength);
        const cn::scene::Mvp mvp{m.store.modelMatAt(f), view, glm::inverse(view), projectionMat(f)};
        const cn::pnp::RigidStudmarkSolver solver(mvp, fixedDofs);
        m.store.setModelMatAt(f, solver.findTransformation(imagePoints, objectPoints));
    }
}

} // namespace wn::detail
