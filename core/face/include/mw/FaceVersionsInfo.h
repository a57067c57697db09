// Finding the face-model version of a face geometry by the point count of its mesh. The point counts of
// the versions' meshes are read once per process, from the folder of the first call.
#pragma once

#include "mw/FaceModelVersion.h"

#include <filesystem>
#include <optional>

namespace mw {

// The newest version (the last row of the table) whose mesh has that many points; none when no mesh has.
// The first call reads the meshes of every row from `folder` and lets the loading's exceptions through;
// after a failure the next call reads again. Later calls use the counts read then, whatever their folder.
std::optional<FaceModelVersion> getFaceModelVersion(unsigned pointsCount, std::filesystem::path const& folder);

// The point count of the mesh of DEFAULT_FACE_VERSION (that of the last row when no row has its number).
unsigned getDefaultFaceVersionMeshPointsCount(std::filesystem::path const& folder);

} // namespace mw
