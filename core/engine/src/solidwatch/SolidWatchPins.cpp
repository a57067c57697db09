// Pins on the rigid tracker beyond the shared operations: reading them under a given Mvp, updating
// their image positions, the pose solve for the pins of a keyframe and the re-posing of the track for a
// new static focal length.
#include "wn/detail/SolidWatchImpl.h"

#include "TrackerChecks.h"
#include "cn/pnp/RigidStudmarkSolver.h"
#include "geo_processing/MeshHelpers.h"
#include "wn/detail/PinQueries.h"
#include "wn/detail/PinSolving.h"
#include "wn/detail/Projector.h"
#include "wn/detail/TrackerCamera.h"

#include <glm/matrix.hpp>

namespace wn::detail {

std::optional<Pin> SolidWatchImpl::getPin(int frame, std::size_t i, cn::scene::Mvp const& mvp,
                                          geo::Geo const& geometry) const
{
    return pinOnFrame(pins_, frame, i, mvp, geometry);
}

void SolidWatchImpl::updateImgPoses(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks::UPDATE_IMG_POSES);
    const cn::scene::Mvp mvp = mvpAt(keyframe);
    pins_.updateImgPoses(keyframe, Projector(geo(), mvp));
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

    // Both results are checked before either is written: a solve that leaves the float range fails and
    // changes nothing.
    const cn::pnp::RigidStudmarkSolver solver(mvp, fixedDofs_);
    if (estimateFocalLength && imagePoints.size() >= 4) {
        const auto [model, solved] = solver.findTransformationAndFocalLength(imagePoints, objectPoints);
        const float focalLength = static_cast<float>(solved);
        const bool staticMode = focalLengthMode() == FocalLengthMode::STATIC_FOCAL_LENGTH;
        checks::require(isFinite(model), checks::SOLVE_POSE);
        // Where the setters check it: the static value at frame 0, a zoom value at its keyframe.
        checks::require(focalLengthProjects(cameraInput_->projection(staticMode ? 0 : keyframe), focalLength),
                        checks::SOLVE_FOCAL_LENGTH);
        updateModelMat(keyframe, model);
        if (staticMode) {
            setStaticFocalLength(focalLength);
        } else {
            setZoomFocalLength(keyframe, focalLength);
        }
        return;
    }
    const glm::mat4 model = solver.findTransformation(imagePoints, objectPoints);
    checks::require(isFinite(model), checks::SOLVE_POSE);
    updateModelMat(keyframe, model);
}

void SolidWatchImpl::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                       int frame)
{
    // Random vertices beside the pins hold the whole geometry where the old focal length showed it.
    constexpr std::size_t EXTRA_VERTICES = 50;
    TrackerOperations::recalculateModelForNewFocalLength(
        oldFocalLength, newFocalLength, includeFrame, frame, fixedDofs_,
        [this](std::size_t pinCount) { return geo_processing::getRandomPointCloud(geo(), pinCount + EXTRA_VERTICES); });
}
} // namespace wn::detail
