// Archive forms of GLM vectors and matrices: a vector is its components in order, a matrix its
// columns in order, each column a vector object. Include only where archives are written or read.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace boost::serialization {

template <class Archive, glm::length_t L, class T, glm::qualifier Q>
void serialize(Archive& archive, glm::vec<L, T, Q>& v, unsigned /*version*/)
{
    for (glm::length_t i = 0; i < L; ++i) {
        archive& v[i];
    }
}

template <class Archive, glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
void serialize(Archive& archive, glm::mat<C, R, T, Q>& m, unsigned /*version*/)
{
    for (glm::length_t c = 0; c < C; ++c) {
        archive& m[c];
    }
}

} // namespace boost::serialization
