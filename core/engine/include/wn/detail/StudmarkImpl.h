// The pin tool's record: pins over keyframes, each keyframe with its own camera. No tracker of this
// system creates one; it exists so that its stored form can be written and read.
#pragma once

#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/geo/Geo.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace wn::detail {

class StudmarkImpl {
public:
    using ImageSize = std::pair<std::uint64_t, std::uint64_t>; // width, height

    bool isKeyAt(int frame) const { return keyframes.count(frame) != 0; }

    // Both require a keyframe.
    void updateProjectionMat(int frame, glm::mat4 const& projection);
    void updateImageSize(int frame, ImageSize const& size);

    AnimatedPinsStorage pins;
    std::map<int, glm::mat4> projectionMats;
    std::map<int, ImageSize> imageSizes;
    std::map<int, glm::mat4> secondMats;
    std::set<int> keyframes;
    bool flag = false;
    std::optional<geo::Geo> geo;
};

} // namespace wn::detail
