// One correspondence of the face solver: where a point of the face surface is seen in the image.
#pragma once

#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>

namespace mw::solver {

struct Matching {
    glm::vec2 imgPos{0.0f};
    wn::geo::SurfacePoint surfacePoint;

    bool operator==(Matching const&) const = default;
};

} // namespace mw::solver
