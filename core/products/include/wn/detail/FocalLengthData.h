// How the face fitter chooses the focal length of a keyframe's projection: the camera's own, one
// estimated for all keyframes, or one per keyframe.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace wn {
class MienForgeCameraInputI;
}

namespace wn::detail {

class FocalLengthData {
public:
    struct VaryingFocalLength {
        float focalLength = 0.0f;
        bool fixed = false; // solving keeps it
        bool operator==(VaryingFocalLength const&) const = default;
    };

    // The projection with this data's focal length (unchanged in mode 0).
    glm::mat4 applyFocalLength(glm::mat4 const& projection, int frame) const;
    // Mode 1 only.
    float staticFocalLength() const;
    void setStaticFocalLength(float focalLength);
    // Mode 2 with an entry for the frame.
    void checkVaryingFocalLengthKey(int frame) const;
    // An existing entry stays.
    void insertDefaultVaryingFL(int frame, float focalLength);
    // Switches to mode 2 and gives the listed keyframes entries: the static focal length after mode 1,
    // else `focalLength` or the camera's.
    void setVaryingFocalLengthEstimation(MienForgeCameraInputI const* cameraInput, std::vector<int> const& keyframes,
                                         std::optional<float> focalLength);

    // Whether the focal length of every keyframe projects with the camera's projection there
    // (focalLengthProjects). A static one with no keyframe to project with needs only to be usable.
    bool projectsAt(MienForgeCameraInputI const& cameraInput, std::vector<int> const& keyframes) const;

    bool operator==(FocalLengthData const&) const = default;

    std::int32_t m_mode = 0;
    float m_staticFocalLength = 0.0f;
    std::map<int, VaryingFocalLength> m_varyingFocalLengths;
};

} // namespace wn::detail
