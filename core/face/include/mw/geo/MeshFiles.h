// Readers of the face mesh files: Wavefront OBJ text and binary FBX. Meshes are kept exactly as stored:
// polygons are not triangulated, points not merged or reordered, and no normals are computed.
#pragma once

#include "mw/geo/HModelGeo.h"

#include <filesystem>

namespace mw::geo {

// Points, polygons, normals and UVs per face vertex, and one mask per group ("g" or "o"). Throws
// wn::exceptions::ModelLoadingException for a file that cannot be opened, an index outside its list or a
// value that is not finite ("nan", "inf"); a face-vertex number that is not a number lets std::stoul's
// exception through.
HModelGeo readObj(std::filesystem::path const& path);

// The first mesh model of the file with its geometry: points, polygons, normals and UV layer 0 per face
// vertex, and UV layers 1 to 15 as additional UV sets. Throws wn::exceptions::ModelLoadingException for
// anything it cannot read, a value that is not a finite float included. Keeps no state, so reads may run
// on several threads at once.
HModelGeo readFbx(std::filesystem::path const& path);

} // namespace mw::geo
