// One 2-D/3-D correspondence of a rigid pose problem.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace cn::pnp {

struct PointPair {
    glm::vec2 imagePoint{0.0f}; // pixels, in the coordinates the view's projection maps to
    glm::vec3 objectPoint{0.0f}; // model space
};

} // namespace cn::pnp
