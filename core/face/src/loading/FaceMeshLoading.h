// Reading the face mesh of a face-model version from a face-data folder, with what is defined on it:
// masks, UV-set names, landmarks and preset pins.
#pragma once

#include "mw/geo/HModelGeo.h"

#include <cstdint>
#include <filesystem>

namespace mw::detail {

// folder/"mesh<m>.fbx" when it is a regular file, else folder/"mesh<m>.obj"; the reader's exception ends
// the load, as does requireFiniteReach's for a point beyond its limit (ModelReach.h). Masks always come
// from "polygroups<m>.csv" (the mesh file's masks stay, with a warning, when it cannot be read); the flags
// add "uv_set_names<m>.csv", "landmarks<m>.csv" and "presetpins<m>.csv", the two markups left empty, with
// a warning, when they cannot be read.
geo::HModelGeo loadMesh(std::int32_t meshNumber, std::filesystem::path const& folder, bool uvSetNames, bool landmarks,
                        bool presetPins);

} // namespace mw::detail
