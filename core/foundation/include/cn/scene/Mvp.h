// The matrices of one view of a model, passed around as one value.
#pragma once

#include <glm/mat4x4.hpp>

namespace cn::scene {

// Column-major matrices acting on column vectors; the camera looks along -z.
struct Mvp {
    glm::mat4 model{1.0f}; // model to world
    glm::mat4 view{1.0f}; // world to camera
    glm::mat4 viewInverse{1.0f}; // camera to world; producers fill it with inverse(view)
    glm::mat4 projection{1.0f}; // camera to image pixels, as wn::math::projMat builds it
};

} // namespace cn::scene
