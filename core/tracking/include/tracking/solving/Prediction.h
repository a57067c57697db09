// Where the model is expected in the next frame, from the last solved frames.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>

namespace tracking::solving {

// From the previous model matrices (oldest first, at least one): the last one alone, or the last
// step repeated once (rotation and translation at constant velocity). When exactly one of the three
// rotation flags of fixedDoF is set, the last rotation is kept and only the translation extrapolated.
glm::mat4 predictModelMat(std::vector<glm::mat4> const& previousModels, std::vector<bool> const& fixedDoF);

// The focal length in pixels continued from the previous projections (oldest first, at least one):
// the last one's, or the last step repeated once.
float predictFocalLength(std::vector<glm::mat4> const& previousProjections);

} // namespace tracking::solving
