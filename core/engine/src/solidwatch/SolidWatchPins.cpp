// Pins on the rigid tracker: reading, placing and editing them, the pose solve for the pins of a
// keyframe and the re-posing of the track for a new static focal length.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "cn/pnp/RigidStudmarkSolver.h"
#include "cn/scene/Geometer.h"
#include "geo_processing/MeshHelpers.h"
#include "wn/detail/PinQueries.h"
#include "wn/detail/PinSolving.h"
#include "wn/detail/Projector.h"

#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

namespace wn::detail {

std::optional<Pin> SolidWatchImpl::pin(int frame, std::size_t i) const
{
    return getPin(frame, i, mvpAt(frame), geo());
}

std::optional<Pin> SolidWatchImpl::getPin(int frame, std::size_t i, cn::scene::Mvp const& mvp,
                                          geo::Geo const& geometry) const
{
    return pinOnFrame(pins_, frame, i, mvp, geometry);
}

std::optional<Pin> SolidWatchImpl::addPin(int frame, glm::vec2 const& position)
{
    const std::optional<geo::SurfacePoint> surfacePoint = getSurfacePoint(frame, position);
    if (!surfacePoint) {
        return std::nullopt;
    }
    if (!isKeyAt(frame)) {
        setKeyframe(frame, resultsStorage_->modelMatAt(frame));
    }
    const Pin pin(position, *surfacePoint, true);
    pins_.addPin(frame, pin);
    return pin;
}

std::optional<geo::SurfacePoint> SolidWatchImpl::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    const auto hit = cn::scene::getIntersection(geo(), mvpAt(frame), position, backFaceCulling_);
    if (!hit) {
        return std::nullopt;
    }
    return hit->second;
}

void SolidWatchImpl::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    checks::require(isKeyAt(keyframe), checks::MOVE_PIN_KEYFRAME);
    checks::require(i < pinsCount(), checks::MOVE_PIN_INDEX);
    pins_.movePin(keyframe, i, position);
}

void SolidWatchImpl::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    checks::require(isKeyAt(keyframe), checks::PIN_ENABLE_KEYFRAME);
    checks::require(i < pinsCount(), checks::PIN_ENABLE_INDEX);
    pins_.pinEnable(keyframe, i, enabled);
}

void SolidWatchImpl::togglePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::TOGGLE_PINS_KEYFRAME);
    pins_.togglePins(keyframe);
}

void SolidWatchImpl::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    checks::require(isKeyAt(keyframe), checks::TOGGLE_LISTED_PINS_KEYFRAME);
    for (std::uint64_t i : indices) {
        checks::require(i < pinsCount(), checks::TOGGLE_LISTED_PINS_INDEX);
    }
    pins_.togglePins(keyframe, std::vector<std::size_t>(indices.begin(), indices.end()));
}

void SolidWatchImpl::removePin(std::size_t i)
{
    checks::require(i < pinsCount(), checks::REMOVE_PIN_INDEX);
    pins_.removePin(i);
}

void SolidWatchImpl::springPinsBack(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::SPRING_PINS_BACK);
    pins_.springPinsBack(keyframe);
}

void SolidWatchImpl::fixatePins(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::FIXATE_PINS);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    pins_.fixate(keyframe, Projector(geo(), mvp));
}

void SolidWatchImpl::updateImgPoses(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::UPDATE_IMG_POSES);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    pins_.updateImgPoses(keyframe, Projector(geo(), mvp));
}

std::vector<ProjectedPin> SolidWatchImpl::projectedPins(int frame) const
{
    return projectPins(pins_, frame, mvpAt(frame), geo());
}

std::optional<glm::vec3> SolidWatchImpl::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return pointFromSurface(geo(), modelMat(frame), sp);
}

std::optional<glm::mat4> SolidWatchImpl::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return modelOrientedPointFromSurface(geo(), modelMat(frame), sp);
}

std::optional<glm::mat4> SolidWatchImpl::getNormalBaseOrientedPointFromSurface(int frame,
                                                                               geo::SurfacePoint const& sp) const
{
    return normalBaseOrientedPointFromSurface(geo(), modelMat(frame), sp);
}

void SolidWatchImpl::solveForCurrentPins(int keyframe, bool estimateFocalLength)
{
    checks::require(isKeyAt(keyframe), checks::SOLVE_KEYFRAME);
    checks::require(!estimateFocalLength || focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH,
                    checks::SOLVE_ESTIMATION);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    geo::Geo const& geometry = geo();
    std::vector<Pin> usable;
    for (std::size_t i = 0; i < pinsCount(); ++i) {
        if (std::optional<Pin> pin = getPin(keyframe, i, mvp, geometry)) {
            usable.push_back(*pin);
        }
    }
    std::vector<glm::vec2> imagePoints;
    std::vector<glm::vec3> objectPoints;
    decomposePins(geometry, pins2enabledPins(usable), imagePoints, objectPoints);

    const cn::pnp::RigidStudmarkSolver solver(mvp, fixedDofs_);
    if (estimateFocalLength && imagePoints.size() >= 4) {
        const auto [model, focalLength] = solver.findTransformationAndFocalLength(imagePoints, objectPoints);
        updateModelMat(keyframe, model);
        if (focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH) {
            setStaticFocalLength(static_cast<float>(focalLength));
        } else {
            setZoomFocalLength(keyframe, static_cast<float>(focalLength));
        }
        return;
    }
    updateModelMat(keyframe, solver.findTransformation(imagePoints, objectPoints));
}

void SolidWatchImpl::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                       int frame)
{
    checks::requireContract(focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH,
                            checks::RECALCULATE_FOR_NEW_FOCAL_LENGTH);
    if (newFocalLength == oldFocalLength) {
        return;
    }
    std::vector<int> frames = resultsStorage_->trackframes();
    if (!includeFrame) {
        std::erase(frames, frame);
    }
    // Random vertices beside the pins hold the whole geometry where the old focal length showed it.
    constexpr std::size_t EXTRA_VERTICES = 50;
    for (int f : frames) {
        resultsStorage_->setStaticFocalLength(oldFocalLength);
        std::vector<glm::vec2> imagePoints;
        std::vector<glm::vec3> objectPoints;
        for (ProjectedPin const& pin : projectedPins(f)) {
            imagePoints.push_back(pin.imgPos());
            objectPoints.push_back(pin.objectPoint());
        }
        const std::vector<glm::vec3> vertices =
            geo_processing::getRandomPointCloud(geo(), objectPoints.size() + EXTRA_VERTICES);
        const glm::mat4 view = viewMat(f);
        const glm::mat4 oldTransform = projectionMat(f) * view * resultsStorage_->modelMatAt(f);
        for (glm::vec3 const& vertex : vertices) {
            const glm::vec4 clip = oldTransform * glm::vec4(vertex, 1.0f);
            objectPoints.push_back(vertex);
            imagePoints.emplace_back(clip.x / clip.w, clip.y / clip.w);
        }
        if (objectPoints.size() < 4) {
            continue;
        }
        resultsStorage_->setStaticFocalLength(newFocalLength);
        const cn::scene::Mvp mvp{resultsStorage_->modelMatAt(f), view, glm::inverse(view), projectionMat(f)};
        const cn::pnp::RigidStudmarkSolver solver(mvp, fixedDofs_);
        resultsStorage_->setModelMatAt(f, solver.findTransformation(imagePoints, objectPoints));
    }
}

} // namespace wn::detail
