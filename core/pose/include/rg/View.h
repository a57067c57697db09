// One camera's observations of a rigged geometry.
#pragma once

#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <vector>

namespace rg {

// surfacePoints[i] is seen at imagePoints[i] (pixels). The last helperWeights.size() entries of
// both lists are helper correspondences, weighted by lm::HelpersLoss.
struct View {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    std::vector<wn::geo::SurfacePoint> surfacePoints;
    std::vector<glm::vec2> imagePoints;
    std::vector<double> helperWeights;
};

} // namespace rg
