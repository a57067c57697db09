// The face mesh of one face-model version with everything defined on its surface: masks, additional
// UV sets and their display names, landmark and preset-pin markup.
#pragma once

#include "mw/geo/Markup.h"
#include "mw/geo/MeshMask.h"
#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace mw::geo {

using UvSet = std::vector<glm::vec2>;

struct HModelGeo {
    wn::geo::Geo geo; // one mesh
    std::vector<MeshMask> masks; // each with one flag per face of the mesh
    // Additional UV sets, one UV per face vertex each: UV set k (k >= 1) is uvSets[k - 1]; set 0 is the
    // mesh's own UVs.
    std::vector<UvSet> uvSets;
    std::vector<std::string> uvSetNames; // index 0 names the mesh's own UVs
    LandmarksMarkup landmarks;
    PinsMarkup presetPins;
};

// A copy of UV set `index`; an index above the number of additional sets is std::invalid_argument.
UvSet getUvByIndex(HModelGeo const& face, std::size_t index);

// A copy of the face mesh whose UV values are those of set `index`, in order; the UV attribute type stays.
// An index above the number of additional sets, or a set of another length than the mesh's UVs, is
// std::invalid_argument.
wn::geo::Mesh replacedUvsMesh(HModelGeo const& face, std::size_t index);

// The decimal text that identifies a UV layout: CRC-32 over the UVs' hundredths (at most the first
// 50 000 UVs), continued from 431121.
std::string calculateUvHash(std::span<glm::vec2 const> uvs);

// One name per UV set, in set order. The file maps a UV hash or the ordinal of an unmatched set ("0",
// "1", ...) to a name; sets it does not name are "custom 1", "custom 2", ... Never throws for the file:
// a missing or malformed file only logs a warning.
std::vector<std::string> readUvSetNames(std::filesystem::path const& path, HModelGeo const& face);

} // namespace mw::geo
