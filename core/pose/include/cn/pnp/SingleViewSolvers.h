// Closed-form rigid pose solvers for one view: one point, two points, and EPnP for four or more.
// Each returns a new model matrix; the view and projection of the bundle are left as they are.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/pnp/PointPair.h"
#include "cn/scene/Mvp.h"

namespace cn::pnp {

// Shifts the model in camera space so that the pair's model point lands exactly on its image
// position at unchanged camera depth; the rotation is kept. Single precision.
glm::mat4 solveP1P(const PointPair& pair, const scene::Mvp& mvp);

// Keeps the pair that fits better (the second on equal errors) on its image position, shifting it
// there first when it is off, then turns the model about that point's camera ray and slides it along
// the ray until the other point lands on its image position. When the other point's image ray or
// its current direction lies within a cosine of 0.9999988 of the kept point's direction, only the
// shift is made. Single precision.
glm::mat4 solveP2P(const PointPair& first, const PointPair& second, const scene::Mvp& mvp);

// EPnP correction of the current pose. Needs at least four pairs; with fewer, the cv::Exception of
// the OpenCV solver reaches the caller.
glm::mat4 solveEPnP(const std::vector<PointPair>& pairs, const scene::Mvp& mvp);

} // namespace cn::pnp
