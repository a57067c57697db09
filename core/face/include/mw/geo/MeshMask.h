// Named face masks of the face mesh (polygroups): which faces a part of the face covers, how a choice of
// masks cuts faces out of a geometry, and the polygroups file that defines them.
#pragma once

#include "wn/geo/Geo.h"

#include <boost/dynamic_bitset.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mw::geo {

// Group name (ordered byte by byte) to its 0-based face indices in the order they were met.
using PolygroupTable = std::map<std::string, std::vector<std::uint32_t>>;

class MeshMask {
public:
    // "unnamed", every face outside the mask.
    explicit MeshMask(std::size_t faceCount);
    // Exactly the listed faces inside (a face listed twice is simply inside); an index not below the
    // face count is std::invalid_argument.
    MeshMask(std::string name, std::size_t faceCount, std::vector<std::uint32_t> const& faceIndices);

    // Keeps only the faces of the mask; every point stays, so point indices and surface points stay
    // valid. A mask with every flag set (or no flag at all) leaves the geometry untouched; otherwise
    // its size must equal the geometry's face count (std::invalid_argument, nothing changed).
    void apply(wn::geo::Geo& geo) const;

    std::string name;
    boost::dynamic_bitset<std::uint64_t> faceFlags; // one bit per face of the face mesh
};

// Keeps the faces that belong to at least one mask whose flag is true; the mesh is rebuilt once. An
// empty list of flags changes nothing. More flags than masks, or a chosen mask whose size differs from
// the geometry's face count, is std::invalid_argument and changes nothing.
void masksApplyToGeo(std::vector<bool> const& flags, std::vector<MeshMask> const& masks, wn::geo::Geo& geo);

// Appends one mask per group of the table, in the table's order.
void buildMeshMasks(PolygroupTable const& table, std::size_t faceCount, std::vector<MeshMask>& masks);

// The masks of a polygroups file: lines "face number,group name" with face numbers from 1. Throws
// wn::exceptions::ModelLoadingException (after a warning line) for a file that cannot be opened or read.
std::vector<MeshMask> readPolygroups(std::filesystem::path const& path, std::size_t faceCount);

} // namespace mw::geo
