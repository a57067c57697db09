// From pins to solver input, and the model matrix that brings pins onto their image positions.
#pragma once

#include "cn/scene/Mvp.h"
#include "mw/solver/Matching.h"
#include "wn/Pin.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace wn {

// Appends, for every pin whose surface point is valid on the geometry (enabled or not), its image
// position, its surface point's 3-D position and, when asked, the surface point; the lists stay
// index-aligned and are not cleared first.
void decomposePins(geo::Geo const& geo, std::vector<Pin> const& pins, std::vector<glm::vec2>& imgPoints,
                   std::vector<glm::vec3>& objPoints, std::vector<geo::SurfacePoint>* surfacePoints = nullptr);

namespace detail {

// The enabled pins, in order.
std::vector<Pin> pins2enabledPins(std::vector<Pin> const& pins);

// The enabled pins as face-solver correspondences, in order.
std::vector<mw::solver::Matching> pins2matchings(std::vector<Pin> const& pins);

// The pin solver over the camera of `mvp`, starting from its model matrix.
glm::mat4 solvePnP(std::vector<glm::vec2> const& imgPoints, std::vector<glm::vec3> const& objPoints,
                   cn::scene::Mvp const& mvp, std::vector<bool> const& fixedDofs);

// The model matrix that brings the enabled pins' surface points onto their image positions; the
// model of `mvp` when no pin is usable.
glm::mat4 computeTransform(std::vector<Pin> const& pins, geo::Geo const& geo, cn::scene::Mvp const& mvp,
                           std::vector<bool> const& fixedDofs);

} // namespace detail
} // namespace wn
