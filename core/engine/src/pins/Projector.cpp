// Projection of surface points through one frame's matrices.
#include "wn/detail/Projector.h"

#include <glm/vec4.hpp>

namespace wn::detail {

glm::vec2 Projector::operator()(geo::SurfacePoint const& sp) const
{
    const std::optional<glm::vec3> point = geo::getSurfacePoint(geo, sp);
    if (!point) {
        return glm::vec2(0.0f);
    }
    const glm::vec4 clip = mvp.projection * mvp.view * mvp.model * glm::vec4(*point, 1.0f);
    return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

} // namespace wn::detail
