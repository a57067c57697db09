// Per-bone key frames of one animation read from a geometry file, counted in frames from 1 at 24
// frames per second.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <utility>
#include <vector>

namespace wn::geo {

struct Animation {
    std::string name;
    // One list per bone, by bone index: (value, frame).
    std::vector<std::vector<std::pair<glm::vec3, double>>> positionKeys;
    std::vector<std::vector<std::pair<glm::quat, double>>> rotationKeys;
};

} // namespace wn::geo
