// Constant-velocity prediction of the model matrix.
#include "tracking/solving/Prediction.h"

#include <algorithm>
#include <stdexcept>

#include "EulerMatrix.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/MatrixInterpolation.h"
#include "wn/math/Projection.h"

namespace tracking::solving {

glm::mat4 predictModelMat(std::vector<glm::mat4> const& previousModels, std::vector<bool> const& fixedDoF)
{
    // At least one previous model is required; a single one is returned unchanged.
    if (previousModels.empty()) {
        throw std::invalid_argument("predictModelMat: no previous model");
    }
    glm::mat4 const& last = previousModels.back();
    if (previousModels.size() == 1) {
        return last;
    }
    // A parameter of -1 from the last model toward the one before it steps one frame past the
    // last, carrying the last motion forward.
    const glm::mat4 predicted = wn::math::interpolate(last, previousModels[previousModels.size() - 2], -1.0f);
    // The first three flags are the rotation axes; with fewer than three flags, only those present
    // are counted.
    const auto rotationFlags = fixedDoF.begin() + std::ptrdiff_t(std::min<std::size_t>(3, fixedDoF.size()));
    // The special case applies only when exactly one rotation axis is held; with none, two or
    // three held, the extrapolated matrix is returned.
    if (std::count(fixedDoF.begin(), rotationFlags, true) != 1) {
        return predicted;
    }
    // One rotation axis held: extrapolating the others would move it too.
    const glm::vec3 angles = wn::math::toEulerAnglesAndTranslation(last).first;
    // Rotation is taken from the last model and translation from the extrapolated one.
    const glm::vec3 translation = wn::math::toEulerAnglesAndTranslation(predicted).second;
    return detail::rigidMatrix(angles, translation);
}

float predictFocalLength(std::vector<glm::mat4> const& previousProjections)
{
    if (previousProjections.empty()) {
        throw std::invalid_argument("predictFocalLength: no previous projection");
    }
    const float last = wn::math::getFocalLength(previousProjections.back());
    if (previousProjections.size() == 1) {
        return last;
    }
    // Linear extrapolation of the focal length: 50 then 52 gives 2 * 52 - 50 = 54.
    return 2.0f * last - wn::math::getFocalLength(previousProjections[previousProjections.size() - 2]);
}

} // namespace tracking::solving
