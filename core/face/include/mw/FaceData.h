// The face-data folder and the mid-poly face mesh that the rigid tracker's head primitive is made of.
#pragma once

#include "mw/geo/HModelGeo.h"

#include <filesystem>

namespace mw {

// The library's data folder joined with "face_data".
std::filesystem::path defaultModifiersPath();

// The face mesh of the last mid-poly version of the table with its part masks only (no UV-set names or
// markup), read from a face-data folder. Throws the mesh reader's exception
// (wn::exceptions::ModelLoadingException for a missing or unreadable file).
geo::HModelGeo loadMidpolyMeshWithMasksOnly(std::filesystem::path const& folder);

} // namespace mw
