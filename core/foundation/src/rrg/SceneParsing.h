// Conversion of an imported scene into the rigged-geometry model and its animations.
#pragma once

#include "wn/geo/Animation.h"
#include "wn/geo/RiggedGeo.h"

#include <vector>

struct aiScene;

namespace rrg {

// Meshes become meshes (faces below three corners dropped), bones are merged by name across meshes,
// meshes without bones are moved by the transforms of the nodes that refer to them, and the node
// tree is pruned. Indices outside the scene's lists raise wn::exceptions::AbsentGeoException.
wn::geo::RiggedGeo parceScene(const aiScene& scene);

// One animation per scene animation with the position and rotation keys of channels that name a
// bone; key frames are time x 24 / ticks per second + 1 (x 24 at 0 ticks per second).
std::vector<wn::geo::Animation> parseAnimations(const aiScene& scene, const wn::geo::RiggedGeo& geo);

}  // namespace rrg
