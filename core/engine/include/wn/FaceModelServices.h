// The engine's services over face-model versions: a stored version number turned into its record or a
// user-facing error, and the check that a face tracker's input geometry is a face mesh of a version.
#pragma once

#include "mw/FaceModelVersion.h"
#include "wn/geo/Geo.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>

namespace wn {

// The record of that version number. Throws exceptions::ModelLoadingException with the text of
// ui_strings::mienForgeCannotFindVersionSpecified when the table has no such version.
mw::FaceModelVersion getFaceModelVersionOrThrowError(std::int32_t number);

// The version whose mesh has as many points as the geometry. Throws
// exceptions::MienWatchGeoInputException for a geometry of more or fewer than one mesh, or a point count
// no version's mesh has; failures to read the meshes of the face-data folder pass.
mw::FaceModelVersion checkInputGeo(geo::Geo const& geometry, boost::filesystem::path const& folder);

} // namespace wn
