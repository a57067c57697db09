// A 4x4 matrix applied to 3-D points with the division by w.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace wn::math {

struct TVec3DivTransformer {
    glm::mat4 matrix{1.0f};

    // (M (p, 1)).xyz / (M (p, 1)).w
    glm::vec3 operator()(glm::vec3 const& p) const
    {
        const glm::vec4 q = matrix * glm::vec4(p, 1.0f);
        return glm::vec3(q) / q.w;
    }
};

} // namespace wn::math
