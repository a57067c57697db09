// Reading the identity or the expression model of a face-model version with its argument options.
#pragma once

#include "mw/FaceModel.h"
#include "mw/FaceModelVersion.h"
#include "mw/geo/HModelGeo.h"
#include "wn/utils/ProgressCallback.h"

#include <filesystem>

namespace mw::detail {

// The model of folder/"mf_mods<i>.dat" (identity) or "mw_mods<e>.dat" (expressions, with its mesh offset
// when the version says so) and its description; converted onto `faceMesh` for a non-master version.
// Options come from "<stem>_options.dat" and "<stem>_tracking_options.dat" when present, else the
// defaults for the model's argument count; options for another argument count are
// wn::exceptions::ModelLoadingException "model options file does not match the model".
ModsData loadMods(FaceModelVersion const& version, geo::HModelGeo const& faceMesh,
                  std::filesystem::path const& folder, bool identity, wn::utils::ProgressCallback const& progress);

} // namespace mw::detail
