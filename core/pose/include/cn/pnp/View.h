// One camera view of a rigid pose problem: its camera and its correspondences.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace cn::pnp {

// Plain correspondences come first in the point lists, helper correspondences last; helperWeights
// holds one weight per helper. imagePoints holds at least as many entries as objectPoints.
struct View {
    glm::mat4 view{1.0f}; // world to camera
    glm::mat4 projection{1.0f}; // camera to image pixels
    std::vector<glm::vec3> objectPoints;
    std::vector<glm::vec2> imagePoints;
    std::vector<double> helperWeights;
};

} // namespace cn::pnp
