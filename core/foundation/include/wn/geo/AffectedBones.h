// Which bones move a set of surface points of a rigged geometry.
#pragma once

#include "wn/geo/Bones.h"
#include "wn/geo/RiggedGeo.h"
#include "wn/geo/SurfacePoint.h"

#include <vector>

namespace wn::geo {

// One flag per bone: set for every bone that influences a corner of one of the surface points (any
// weight, zero included), and for every ancestor of such a bone. Point indices are not checked.
std::vector<bool> getAffectedBones(const std::vector<SurfacePoint>& points, const RiggedGeo& geo);
// Propagates the flags of a tree's descendants into its own bone's flag and returns that flag.
bool getAffectedBonesRec(const BonesTree& tree, std::vector<bool>& flags);

} // namespace wn::geo
