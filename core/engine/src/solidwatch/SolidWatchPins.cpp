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
    return core().pin(frame, i);
}

std::optional<Pin> SolidWatchImpl::getPin(int frame, std::size_t i, cn::scene::Mvp const& mvp,
                                          geo::Geo const& geometry) const
{
    return pinOnFrame(pins_, frame, i, mvp, geometry);
}

std::optional<Pin> SolidWatchImpl::addPin(int frame, glm::vec2 const& position)
{
    return core().addPin(frame, position);
}

std::optional<geo::SurfacePoint> SolidWatchImpl::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    return core().getSurfacePoint(frame, position);
}

void SolidWatchImpl::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    core().movePin(keyframe, i, position);
}

void SolidWatchImpl::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    core().pinEnable(keyframe, i, enabled);
}

void SolidWatchImpl::togglePins(int keyframe)
{
    core().togglePins(keyframe);
}

void SolidWatchImpl::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    core().togglePins(keyframe, indices);
}

void SolidWatchImpl::removePin(std::size_t i)
{
    core().removePin(i);
}

void SolidWatchImpl::springPinsBack(int keyframe)
{
    core().springPinsBack(keyframe);
}

void SolidWatchImpl::fixatePins(int keyframe)
{
    core().fixatePins(keyframe);
}

void SolidWatchImpl::updateImgPoses(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::UPDATE_IMG_POSES);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    pins_.updateImgPoses(keyframe, Projector(geo(), mvp));
}

std::vector<ProjectedPin> SolidWatchImpl::projectedPins(int frame) const
{
    return core().projectedPins(frame);
}

std::optional<glm::vec3> SolidWatchImpl::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return core().getPointFromSurface(frame, sp);
}

std::optional<glm::mat4> SolidWatchImpl::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return core().getModelOrientedPointFromSurface(frame, sp);
}

std::optional<glm::mat4> SolidWatchImpl::getNormalBaseOrientedPointFromSurface(int frame,
                                                                               geo::SurfacePoint const& sp) const
{
    return core().getNormalBaseOrientedPointFromSurface(frame, sp);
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
    // Random vertices beside the pins hold the whole geometry where the old focal length showed it.
    constexpr std::size_t EXTRA_VERTICES = 50;
    core().recalculateModelForNewFocalLength(
        oldFocalLength, newFocalLength, includeFrame, frame, fixedDofs_,
        [this](std::size_t pinCount) { return geo_processing::getRandomPointCloud(geo(), pinCount + EXTRA_VERTICES); });
}

} // namespace wn::detail
