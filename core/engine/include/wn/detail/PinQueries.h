// Reading pins and surface points on one frame of a posed geometry: free functions over a pin store,
// the geometry and the frame's matrices, shared by the trackers that pin a geometry.
#pragma once

#include "cn/scene/Mvp.h"
#include "wn/Pin.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace wn::detail {

// Pin i on the frame, a pin without an own position there sitting where `mvp` projects it. Empty
// for an index out of range or a surface point the geometry does not have.
std::optional<Pin> pinOnFrame(AnimatedPinsStorage const& pins, int frame, std::size_t i, cn::scene::Mvp const& mvp,
                              geo::Geo const& geometry);

// Every pin the geometry has, in index order (skipped pins leave no gap), beside its projection.
std::vector<ProjectedPin> projectPins(AnimatedPinsStorage const& pins, int frame, cn::scene::Mvp const& mvp,
                                      geo::Geo const& geometry);

// The surface point in world space under `model`; empty when the geometry does not have it.
std::optional<glm::vec3> pointFromSurface(geo::Geo const& geometry, glm::mat4 const& model,
                                          geo::SurfacePoint const& sp);
// A frame at the surface point with the model's orientation.
std::optional<glm::mat4> modelOrientedPointFromSurface(geo::Geo const& geometry, glm::mat4 const& model,
                                                       geo::SurfacePoint const& sp);
// A frame at the surface point whose third axis is the normal of its triangle; empty also for a
// triangle without area.
std::optional<glm::mat4> normalBaseOrientedPointFromSurface(geo::Geo const& geometry, glm::mat4 const& model,
                                                            geo::SurfacePoint const& sp);

} // namespace wn::detail
