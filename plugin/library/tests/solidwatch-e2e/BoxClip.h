// The clip the end-to-end track follows: a textured box turning and drifting before a textured
// background, rendered once into 8-bit frames, with its known poses and camera. The host's frames are
// written top down; the tracker's image y counts from the bottom, so every truth the tests compare
// with goes through trackerPoint.
#pragma once

#include "clip/Scene.h"
#include "hostsim/World.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace e2e {

inline constexpr int clipWidth = 480;
inline constexpr int clipHeight = 270;
inline constexpr int clipFrames = 40;

class BoxClip {
public:
    BoxClip();

    // The host's frame source: frame n of the clip into an 8-bit world, opaque.
    hostsim::FrameSource frames() const;
    // A pixel of frame n as the frame source gives it (x right, y down).
    const PF_Pixel8& pixel(int frame, int x, int y) const;

    const clip::Scene& scene() const { return scene_; }
    // The camera's focal length in pixels.
    double focalPixels() const;
    // Where an object-space point of the box appears at the frame, in the tracker's image coordinates.
    glm::vec2 truePoint(const glm::vec3& objectPoint, int frame) const;
    // Where an object-space point lands under a model matrix (object to camera), tracker coordinates.
    glm::vec2 projected(const glm::vec3& objectPoint, const glm::mat4& model) const;
    // The box's eight corners in object space.
    static std::vector<glm::vec3> corners();
    // The box as a Wavefront OBJ text: its eight corners and six faces, outward.
    static std::string objText();

private:
    // A clip image point (column, row from the top) in the tracker's coordinates (y from the bottom).
    static glm::vec2 trackerPoint(const glm::vec2& clipPoint);

    clip::Scene scene_;
    std::vector<std::vector<PF_Pixel8>> pixels_; // per frame, rows top down
};

} // namespace e2e
