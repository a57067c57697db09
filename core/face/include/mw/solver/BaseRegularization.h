// All regularisations of one face solve but the focal-length ones: argument pulls weighted by the
// rigidities and the face's on-screen size, and the smoothing towards the starting values.
#pragma once

#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"
#include "mw/solver/Regularizations.h"
#include "mw/solver/SmoothingConfig.h"

#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::solver {

// `initialFreeParams` are the free parameters the solve starts from and `info` holds its arguments in
// solver space. `rodrigues` tells how the rotation values are read. The pose smoothing terms keep a
// reference to `fixer`, which must outlive them.
void configureBaseRegularization(wn::geo::Geo const& geo, std::vector<KeyFrameMatchings> const& keyFrames,
                                 std::vector<double> const& initialFreeParams, FaceModelInfo const& info,
                                 SmoothingConfig const& smoothing, lm::ParametersFixer const& fixer, bool rodrigues,
                                 Regularizations& out);

} // namespace mw::solver
