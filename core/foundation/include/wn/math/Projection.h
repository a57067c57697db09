// Pixel-space camera projections: building them, editing focal length and depth range, and moving a
// model along its camera ray, and projecting whole geometries.
//
// A projection maps camera space (the camera looks along -z) straight to pixels after the division
// by w: u = P[0][0]·x/(-z) + W/2, v = P[1][1]·y/(-z) + H/2. P[0][0] is the focal length in pixels.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace wn::math {

// The pixel projection for a frame W x H. f is the focal length divided by the frame width;
// aspect is the ratio of the vertical to the horizontal focal length; depth follows OpenGL.
glm::mat4 projMat(float f, float width, float height, float aspect, float near, float far);

// The focal length in pixels, P[0][0].
float getFocalLength(glm::mat4 const& projection);

// A 35-mm-equivalent focal length (millimetres on a 36 mm wide frame) in pixels of a frame `width` wide.
float fromEquivalentFocalLength(float focal35mm, float width);

// P with focal length f; the ratio of the vertical to the horizontal focal length is kept.
glm::mat4 setFocalLength(glm::mat4 const& projection, float focalLength);

// P with near and far taken from a camera-space box (min, max), widened to five decades around
// their logarithmic middle when narrower.
glm::mat4 setBBoxBasedNearAndFar(glm::mat4 const& projection, std::pair<glm::vec3, glm::vec3> const& box);

// The length that focal lengths are divided by to make them relative: the width, or the larger side.
float calcFocalLengthNormToFormatCoef(std::pair<std::uint32_t, std::uint32_t> const& size, bool useMax);

// The model matrix M moved along its camera ray so that its distance to the camera is multiplied
// by `scale` (V is the view matrix).
glm::mat4 scaleTransformation(glm::mat4 const& view, glm::mat4 const& model, float scale);

// Each component rounded half away from zero.
glm::ivec2 round(glm::vec2 const& v);

// (M · (p, 1)).xyz of every point of the geometry in flat order, without the division by w.
std::vector<glm::vec3> transformNoDiv(glm::mat4 const& m, wn::geo::Geo const& geo);

// (M · (p, 1)).xy / w of every point of the geometry in flat order.
std::vector<glm::vec2> project(glm::mat4 const& m, wn::geo::Geo const& geo);

} // namespace wn::math
