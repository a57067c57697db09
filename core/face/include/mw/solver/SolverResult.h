// What a face solve returns: poses per keyframe and the solved arguments in model space.
#pragma once

#include "mw/model/FaceModelArgs.h"

#include <glm/vec3.hpp>

#include <utility>
#include <vector>

namespace mw::solver {

struct SolverResult {
    // Per keyframe: Euler angles (x, y, z) as in KeyFrameMatchings, then the translation.
    std::vector<std::pair<glm::vec3, glm::vec3>> poses;
    // The main model's global arguments.
    model::GlobalArgs modelArgs;
    // The expression model's global arguments, one entry per keyframe.
    std::vector<model::GlobalArgs> keyFrameArgs;
};

// Focal lengths are normalised: keyframe k's pixel focal length is the value times its focalLengthNormCoef.
struct SolverResultWithStaticFl : SolverResult {
    float focalLength = 0.0f;
};

struct SolverResultWithVaryingFl : SolverResult {
    std::vector<float> focalLengths; // one per keyframe
};

} // namespace mw::solver
