// The faces of a geometry as triangles over its points numbered flat across meshes, in the order the
// overlay uploads the points.
#pragma once

#include "corvane/wn/Geo.h"

#include <cstdint>
#include <vector>

namespace framework {

// Every face of three or more corners c0 ... c(n-1) as the fan (c0, c(k-1), c(k)) for k = 2 ... n-1,
// its indices offset by the point counts of the meshes before it; smaller faces give nothing. A core
// error is raised after the mesh copies taken so far are released. Any thread.
std::vector<std::uint32_t> getGeoVerticesIndices(const corvane::wn::Geo& geo);

} // namespace framework
