// Geometry file import (through the importer, posed by the file's node transforms) and export as
// OBJ text or binary FBX with an optional per-frame transform animation.
#pragma once

#include "wn/geo/Geo.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace scene_loader {

// The animation handed to the FBX writer: one model matrix per frame number.
struct AnimationInfo {
    std::vector<std::pair<std::int32_t, glm::mat4>> keys;
    double frameRate = 24.0;
};

// The file's geometry, posed by its node transforms; throws wn::exceptions::AbsentGeoException with
// the importer's error text when the file cannot be read.
wn::geo::Geo loadGeo(const boost::filesystem::path& path);

// "# Created by Corvane", then per mesh its points, UVs, normals and faces with numbers counted
// across the file. False when the file cannot be opened or written; never throws for I/O.
bool writeGeoAsObj(const wn::geo::Geo& geo, const boost::filesystem::path& path);

// Binary FBX: the meshes under a node "ExportedGeometry", and with an animation a track
// "Exported track" of that node with one key per frame. False when the file cannot be written.
bool writeGeoAsFbx(const wn::geo::Geo& geo, const boost::filesystem::path& path,
                   const std::optional<AnimationInfo>& animation);

} // namespace scene_loader
