// How much larger or smaller a face geometry of the face model's topology is than the face model.
#pragma once

#include "mw/FaceModel.h"
#include "wn/geo/Geo.h"

#include <cstddef>

namespace mw {

// The factor of the model's current geometry in the least-squares fit of `geometry` by that geometry plus
// identity deformations around the zero identity, over `samplesCount` evenly spaced points. When the
// geometry has fewer points than samples, or the fit is singular, the ratio of the bounding-box diagonals.
// std::invalid_argument for no samples, an empty geometry, or a sampled point index the model's geometry
// does not have.
float detectScale(FaceModel const& model, wn::geo::Geo const& geometry, std::size_t samplesCount);

} // namespace mw
