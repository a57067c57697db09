// A face mesh as test files describe it, shared by the FBX and OBJ writers: points, polygons, and
// normals and UV layers given per polygon corner.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace face_testing {

struct FaceMeshData {
    std::vector<glm::vec3> points;
    std::vector<std::vector<std::uint32_t>> polygons;
    // One per polygon corner in polygon order, or one per point when `normalsPerPoint`; empty for none.
    std::vector<glm::vec3> normals;
    bool normalsPerPoint = false;
    // Each layer one UV per polygon corner; layer 0 is the mesh's own UVs.
    std::vector<std::vector<glm::vec2>> uvLayers;
    // The group of every polygon (OBJ "g" statements), or empty for none.
    std::vector<std::string> polygonGroups;

    std::size_t cornersCount() const;

    bool operator==(FaceMeshData const&) const = default;
};

// Every list in order, for test failure messages.
std::ostream& operator<<(std::ostream& out, FaceMeshData const& mesh);

// A columns × rows grid of unit quads in the z = 0 plane, points row by row, with normals (0, 0, 1) per
// corner and one UV layer of the points' x / columns, y / rows.
FaceMeshData gridFaceMesh(std::uint32_t columns, std::uint32_t rows);

} // namespace face_testing
