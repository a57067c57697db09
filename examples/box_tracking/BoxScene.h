// The clip the example tracks: a textured box with known poses before a background that moves on a path
// of its own or stands still, rendered by the synthetic clip renderer.
#pragma once

#include "BoxTracking.h"

#include "clip/Scene.h"

#include <glm/vec3.hpp>

#include <vector>

namespace box_tracking {

constexpr glm::vec3 BOX_SIZE{40.0f, 30.0f, 20.0f};

// The camera's focal length in pixels for the clip's size.
float focalPixels(Options const& options);
// How the moving background moves.
clip::BackgroundMotion backgroundMotion();
clip::Scene boxScene(Options const& options);
// Corner i at +x when bit 0 is set, +y bit 1, +z bit 2.
std::vector<glm::vec3> boxCorners();

} // namespace box_tracking
