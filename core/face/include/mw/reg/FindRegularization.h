// The on-screen size of the face, which scales the weights of the face solver's argument regularisations.
#pragma once

#include "mw/solver/Matching.h"

#include <utility>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::reg {

// Per keyframe with at least one matching, the extent of the projected geometry in pixels (the larger
// of its width and height). Returns (the largest extent among keyframes with three or more matchings,
// or among all when none has three; the largest among keyframes with three or more, 0 when none).
std::pair<double, double> findRegularization(wn::geo::Geo const& geo,
                                             std::vector<solver::KeyFrameMatchings> const& keyFrames);

} // namespace mw::reg
