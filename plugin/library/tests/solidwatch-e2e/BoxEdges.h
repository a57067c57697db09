// The box's twelve edges where a pose of the clip's world puts them in the layer (pixels, y down), and
// the checks of an image drawn over the layer against them.
#pragma once

#include "BoxClip.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace e2e {

struct Edge {
    glm::vec2 from, to;
    bool seen = false; // one of its two faces turns towards the camera
};

std::vector<Edge> boxEdges(const BoxClip& clip, const glm::mat4& clipPose);

// The distance from a point to the nearest edge.
float distanceToEdges(const std::vector<Edge>& edges, const glm::vec2& point);

// 8-bit red, green, blue.
struct Rgb {
    int red = 0, green = 0, blue = 0;
};

// The share of `colour` in a pixel drawn over `under` (out = under + a (colour - under)); none when the
// pixel is no such blend or the two colours are too alike to tell.
std::optional<float> blendedShare(const Rgb& under, const Rgb& out, const Rgb& colour);
// The share of `colour` in a premultiplied pixel over nothing (its alpha, when its colour is alpha
// times `colour`); none when it is another colour.
std::optional<float> premultipliedShare(const Rgb& premultiplied, int alpha, const Rgb& colour);

// How much of a pixel the wireframe covers, 0 to 1, at a pixel of an image laid over the layer: none
// outside the image and where the pixel is not a blend of the wireframe's colour.
using CoverageAt = std::function<std::optional<float>(int x, int y)>;

// The points along the seen edges (every 2 pixels, 4 pixels clear of the corners) that were checked,
// and those of them where no pixel within 1.5 pixels is covered by half or more.
struct EdgePoints {
    std::size_t checked = 0;
    std::vector<glm::vec2> undrawn;
};
EdgePoints drawnEdgePoints(const std::vector<Edge>& edges, const CoverageAt& coverageAt);

} // namespace e2e
