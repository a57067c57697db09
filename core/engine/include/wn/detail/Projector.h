// Where a surface point of a geometry appears in the image of one frame.
#pragma once

#include "cn/scene/Mvp.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>

namespace wn::detail {

// Keeps references only: the geometry and the matrices must outlive the projector.
class Projector {
public:
    Projector(geo::Geo const& geo, cn::scene::Mvp const& mvp) : geo(geo), mvp(mvp) {}

    // projection x view x model applied to the point, divided by w; (0, 0) for a surface point that
    // is not valid on the geometry.
    glm::vec2 operator()(geo::SurfacePoint const& sp) const;

private:
    geo::Geo const& geo;
    cn::scene::Mvp const& mvp;
};

} // namespace wn::detail
