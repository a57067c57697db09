// The centring matrix of a bounding box.
#include "geo_processing/scene/Centering.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace geo_processing::scene {

// Moves the box's x/y centre to the origin and shifts z so the top face hi.z lands at zFit, the
// smaller of the two fits from the projection terms. `placement` is applied after this
// translation.
glm::mat4 calcCenteringMat(Bbox box, glm::mat4 const& projection, glm::mat4 const& placement)
{
    const glm::vec3& lo = box.first;
    const glm::vec3& hi = box.second;
    const float hx = (hi.x - lo.x) / 2.0f;
    const float hy = (hi.y - lo.y) / 2.0f;
    const float cx = (lo.x + hi.x) / 2.0f;
    const float cy = (lo.y + hi.y) / 2.0f;
    const float zx = projection[0][0] * hx / projection[2][0];
    const float zy = projection[1][1] * hy / projection[2][1];
    const float zFit = std::min(zx, zy);
    const glm::mat4 t = glm::translate(glm::mat4(1.0f), glm::vec3(-cx, -cy, zFit - hi.z));
    return placement * t;
}

} // namespace geo_processing::scene
