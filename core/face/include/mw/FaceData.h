// The face-data folder and the mid-poly face mesh that the rigid tracker's head primitive is made of.
#pragma once

#include "mw/geo/HModelGeo.h"

#include <boost/filesystem/path.hpp>

namespace mw {

// The library's data folder joined with "face_data".
boost::filesystem::path defaultModifiersPath();

// The mid-poly face mesh with its part masks, read from a face-data folder. Throws
// wn::exceptions::ModelLoadingException when the face data cannot be read.
geo::HModelGeo loadMidpolyMeshWithMasksOnly(boost::filesystem::path const& folder);

} // namespace mw
