// Conversion of an imported scene into the rigged-geometry model and its animations.
#pragma once

#include "wn/geo/Animation.h"
#include "wn/geo/RiggedGeo.h"

#include <vector>

struct aiScene;

namespace rrg {

// Meshes become meshes (faces below three corners dropped) and bones are merged by name across
// meshes. A mesh without bones is moved by the global transform of the node that refers to it; each
// further node that refers to it adds a copy placed by that node, after the scene's meshes. The
// node tree is pruned. Indices outside the scene's lists raise wn::exceptions::AbsentGeoException.
wn::geo::RiggedGeo parceScene(const aiScene& scene);

// One animation per scene animation with the position and rotation keys of channels that name a
// bone; key frames are time x 24 / ticks per second + 1 (x 24 at 0 ticks per second).
std::vector<wn::geo::Animation> parseAnimations(const aiScene& scene, const wn::geo::RiggedGeo& geo);

} // namespace rrg
