// The camera of a tracked clip, supplied by the caller.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <utility>

namespace wn {

class TrackerCameraInputI {
public:
    virtual ~TrackerCameraInputI() = default;
    virtual glm::mat4 projection(int frame) const = 0;
    virtual glm::mat4 view(int frame) const = 0;
    // Width, height of the frames in pixels.
    virtual std::pair<std::uint64_t, std::uint64_t> imageSize() const = 0;
};

} // namespace wn
