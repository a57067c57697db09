// The pins of the face solver: where a point of the face surface is seen in the image, and the pins of
// one keyframe with the camera they were placed in.
#pragma once

#include "cn/scene/Mvp.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace mw::solver {

struct Matching {
    glm::vec2 imagePoint{0.0f}; // pixels, in the frame of the keyframe's projection
    wn::geo::SurfacePoint surfacePoint; // of the geometry handed to the solver

    bool operator==(Matching const&) const = default;
};

// Rotations are Euler angles (x, y, z) of the unit quaternion glm::dquat(angles), that is
// Rz(z) Ry(y) Rx(x); back from a matrix through wn::math::toEulerAnglesAndTranslation.
struct KeyFrameMatchings {
    std::vector<Matching> matchings;
    // Model (current pose of the face), view, inverse view, and a pixel projection (wn::math::projMat).
    cn::scene::Mvp mvp;
    // The pixel length one unit of a focal-length parameter stands for.
    float focalLengthNormCoef = 1.0f;
    // The keyframe keeps its projection's focal length when focal lengths are estimated.
    bool focalLengthFixed = false;
    glm::vec3 initialRotation{0.0f};
    glm::vec3 initialTranslation{0.0f};
};

} // namespace mw::solver
