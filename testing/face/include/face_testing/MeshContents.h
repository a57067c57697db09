// The lists of a mesh as plain vectors, so tests can compare them with expected values in one line.
#pragma once

#include "face_testing/FaceMesh.h"
#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

#include <cstdint>
#include <vector>

namespace face_testing {

using MeshFace = std::vector<std::uint32_t>;

std::vector<MeshFace> facesOf(wn::geo::Mesh const& mesh);
std::vector<glm::vec3> pointsOf(wn::geo::Mesh const& mesh);
// The stored normals and UVs in storage order, whatever their attribute type.
std::vector<glm::vec3> normalsOf(wn::geo::Mesh const& mesh);
std::vector<glm::vec2> uvsOf(wn::geo::Mesh const& mesh);

// The mesh described as the test writers take it: normals and UVs as stored (per corner, or normals per
// point), none where the mesh has none; no groups.
FaceMeshData faceMeshDataOf(wn::geo::Mesh const& mesh);

// A geometry of one mesh that holds these points and no faces.
wn::geo::Geo pointsGeo(std::vector<glm::vec3> const& points);

} // namespace face_testing
