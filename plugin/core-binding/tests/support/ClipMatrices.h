// Matrices between the synthetic clips' poses (glm) and the binding's math::Mat4F: both keep their
// elements column by column, so a matrix crosses by copying its 16 floats.
#pragma once

#include "math/Mat4F.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <array>
#include <cstring>

namespace binding_test {

inline math::Mat4F toMat4F(const glm::mat4& m)
{
    std::array<float, 16> columns{};
    std::memcpy(columns.data(), glm::value_ptr(m), sizeof(columns));
    return math::Mat4F(columns);
}

inline glm::mat4 toGlm(const math::Mat4F& m)
{
    return glm::make_mat4(m.a.data());
}

} // namespace binding_test
