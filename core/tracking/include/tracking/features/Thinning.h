// Thinning a crowded feature set to a bounded, evenly spread one, best qualities first.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>

#include "wn/math/AABBox.h"

namespace tracking::features {

// One flag per point: which features to keep. Up to maxCount points are all kept. Above it, the
// points are visited by decreasing quality (equal qualities in index order) under a suppression grid
// over the box, the finest whose suppression keeps at most maxCount; when that keeps fewer than
// minCount, the best others are added until minCount are kept. Points outside the box are never
// kept by the suppression. For a box without width or an empty box only the best minCount are kept.
// std::invalid_argument when the lists differ in length.
std::vector<bool> thinFeatures(std::vector<glm::vec2> const& points, std::vector<float> const& qualities,
                               wn::math::AABBoxI const& box, std::size_t minCount, std::size_t maxCount);

} // namespace tracking::features
