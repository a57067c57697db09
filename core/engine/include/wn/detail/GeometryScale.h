// The geometry scale the trackers and the face fitter take: every point of the geometry is multiplied
// by it and a reposition divides by it, so a subnormal, whose reciprocal overflows, counts as zero.
#pragma once

#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <utility>

namespace wn::detail {

// Neither zero nor subnormal (a NaN or an infinity passes: it is refused as not finite).
inline bool nonzeroScale(float scale)
{
    const int kind = std::fpclassify(scale);
    return kind != FP_ZERO && kind != FP_SUBNORMAL;
}

inline bool usableScale(float scale)
{
    return nonzeroScale(scale) && std::isfinite(scale);
}

// A box of no points has its minimum above its maximum.
inline bool boxHasPoints(std::pair<glm::vec3, glm::vec3> const& box)
{
    return box.first.x <= box.second.x && box.first.y <= box.second.y && box.first.z <= box.second.z;
}

// Whether a coordinate, of a point of the rigid tracker's scaled geometry in model units or of a pin in
// pixels, lies within the reach its arithmetic takes (mw/model/ModelReach.h).
inline bool withinTrackedReach(float coordinate)
{
    return std::abs(coordinate) <= mw::model::MAX_FINITE_COORDINATE;
}

// An image point that a pin may stand on: what the solves take finitely.
inline bool imagePointWithinReach(glm::vec2 const& position)
{
    return withinTrackedReach(position.x) && withinTrackedReach(position.y);
}

// Whether every coordinate of every point of the geometry times `scale` is finite and within the reach:
// a host's geometry may hold points that are not numbers, which a box leaves out.
// The largest coordinate is a float's magnitude, and scaling is monotonic, so its float product with the
// scale is the largest of the scaled points' coordinates.
inline bool scaledGeometryWithinReach(geo::Geo const& geometry, float scale)
{
    return withinTrackedReach(static_cast<float>(mw::model::largestCoordinate(geometry)) * scale);
}

// What a call that needs the scaled geometry fails with when a geometry arrives that the scale, set
// before it or while there was none, or read from a state text, takes out of the reach.
inline constexpr char SCALED_GEOMETRY_BEYOND_REACH[] =
    "a point of the geometry times the scale is not finite or lies beyond 1.15e9, where tracking no longer "
    "stays finite: set a smaller scale";

// A project state whose scale is not usable is refused.
inline void requireStoredScale(float scale, unsigned version)
{
    if (!usableScale(scale)) {
        throw exceptions::SerializationException(version, "the scale must be finite and non-zero");
    }
}

} // namespace wn::detail
