// The solved pose of one frame: the object's model matrix and, when the object has them, its bone
// transforms or its face-model arguments.
#pragma once

#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "mw/model/FaceModelArgs.h"

namespace tracking {

struct PositionAndShape {
    glm::mat4 model{1.0f};
    std::optional<std::vector<glm::mat4>> boneTransforms; // one per bone, in bone order (rigged runs)
    std::optional<mw::model::FaceModelArgs> faceModelArgs; // face runs
};

} // namespace tracking
