// The head primitive: the core's head mesh with optional parts (masks), scaled to a chosen size. The
// names, default proportions and mesh come from the core's face data.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/Values.h"

#include <array>
#include <string>
#include <vector>

namespace corvane::wn {

// The names of the optional parts, in the order of the flags generateFaceGeoPrimitive takes.
std::vector<std::string> faceGeoPrimitiveMaskNames();

// The head's default proportions relative to its height (height exactly 1.0).
DefaultSizes defaultHeadPrimitiveSizes();

// The head mesh scaled to width, height and depth (in the units of the default sizes), keeping the
// parts whose flags are set (one flag per mask name, in order).
Geo generateFaceGeoPrimitive(const std::vector<bool>& masks, float width, float height, float depth,
                             utils::Hash topologyHash, utils::Hash geometryHash, const utils::Lifetime& lifetime);

// The proportions of a head mesh of the given size, in double: width W / H, height 1.0, depth D / H
// (each multiplied by 1 / H).
DefaultSizes proportionsOf(float width, float height, float depth);

// The factors the core multiplies the head mesh's x, y and z by, in float: each size divided by the
// default size narrowed to float.
std::array<float, 3> headScaleFactors(float width, float height, float depth, const DefaultSizes& defaults);

} // namespace corvane::wn
