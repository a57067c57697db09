// Stand-alone mesh helpers: a random subset of a geometry's points and UV transfer between meshes.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

namespace geo_processing {

// min(n, point count) distinct points of the geometry, chosen by a partial shuffle drawn from a
// generator seeded from the geometry's points and the count: the same inputs give the same points on
// every call, thread and run.
std::vector<glm::vec3> getRandomPointCloud(wn::geo::Geo const& geo, std::uint64_t n);

// The target mesh (points, faces, normals) with the source's UVs: per-point UVs as they are;
// per-corner UVs directly when the face counts match (unless `forceMatching`), otherwise through
// the source faces with the same corners as the target's. When no match is found, or the source
// has no UVs, `fallbackUvs` become per-point UVs.
wn::geo::Mesh replaceUvs(wn::geo::Mesh const& source, wn::geo::Mesh const& target, bool forceMatching,
                         std::vector<glm::vec2> const& fallbackUvs);

} // namespace geo_processing
