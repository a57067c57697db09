// The rigged-geometry solve of one frame: the model matrix and every bone's transform.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "tracking/solving/SolvingContext.h"
#include "wn/geo/SceneHolder.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::solving {

struct RGSolution {
    glm::mat4 model{1.0f};
    std::vector<glm::mat4> boneTransforms; // in bone order
    std::vector<bool> inliers; // one per feature, all set
};

// Solves context.frame starting from the last previous pose (its model and bone transforms).
// tracking::NotEnoughFeaturesException for fewer than 5 image points; std::logic_error when the last
// previous pose carries no bone transforms.
RGSolution computeRGSolution(SolvingContext const& context, wn::geo::SceneHolder const& sceneHolder,
                             std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                             std::vector<glm::vec2> const& imagePoints);

} // namespace tracking::solving
