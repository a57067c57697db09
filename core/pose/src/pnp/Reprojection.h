// How far a pair's object point, projected to the image, lands from its image point.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "cn/pnp/PointPair.h"

namespace cn::pnp::detail {

// (c.x / c.w, c.y / c.w) - imagePoint with c = clip (objectPoint, 1), in single precision; clip is
// projection x view x model. Not finite when c.w is zero.
inline glm::vec2 reprojectionOffset(const glm::mat4& clip, const PointPair& pair)
{
    const glm::vec4 c = clip * glm::vec4(pair.objectPoint, 1.0f);
    return glm::vec2(c) / c.w - pair.imagePoint;
}

} // namespace cn::pnp::detail
