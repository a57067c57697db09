// Archive form of surface points: the weights, then the point indices, each a vector object.
// Include only where archives are written or read.
#pragma once

#include "wn/geo/SurfacePoint.h"
#include "wn/utils/GlmSerialization.h"

namespace wn::geo {

template <class Archive>
void serialize(Archive& archive, SurfacePoint& sp, unsigned /*version*/)
{
    archive& sp.bar;
    archive& sp.pointIds;
}

} // namespace wn::geo
