// Interpolation between two rigid transforms.
#include "wn/math/AnimatedValue.h"

#include <glm/gtc/quaternion.hpp>

namespace wn::math {

glm::mat4 TransformInterpolator::operator()(glm::mat4 const& a, glm::mat4 const& b, float t) const
{
    const glm::quat qa = glm::quat_cast(glm::mat3(a));
    const glm::quat qb = glm::quat_cast(glm::mat3(b));
    // Rotation follows the slerp of the two quaternions; t = 0 gives a's rotation and t = 1 gives
    // b's.
    glm::mat4 result(glm::mat3_cast(glm::slerp(qa, qb, t)));
    for (int i = 0; i < 3; ++i) {
        // Translation is interpolated linearly, independently of the rotation.
        result[3][i] = (b[3][i] - a[3][i]) * t + a[3][i];
    }
    return result;
}

} // namespace wn::math
