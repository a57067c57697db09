// Meshes and geometries of the real core made from points and faces through its C mesh builder, for
// tests of code that reads geometries.
#pragma once

#include "corvane/wn.h"

#include <vector>

namespace testsupport {

struct MeshData {
    std::vector<wn_vec3> points;
    // Point indices of each face's corners, in order.
    std::vector<std::vector<int>> faces;
};

// A new core mesh; the caller deletes it with wn_Mesh_delete.
inline wn_Mesh* coreMesh(const MeshData& data)
{
    wn_MeshBuilder* builder = wn_MeshBuilder_new();
    for (const wn_vec3& point : data.points) {
        wn_MeshBuilder_addPoint(builder, point);
    }
    for (const auto& face : data.faces) {
        wn_MeshBuilder_addFace(builder, face.data(), face.size());
    }
    wn_Mesh* mesh = wn_MeshBuilder_mesh(builder);
    wn_MeshBuilder_delete(builder);
    return mesh;
}

// A new core geometry of one mesh per entry, in order; the caller deletes it with wn_Geo_delete.
inline wn_Geo* coreGeo(const std::vector<MeshData>& meshes)
{
    wn_Geo* geo = wn_Geo_new();
    for (const MeshData& data : meshes) {
        wn_Mesh* mesh = coreMesh(data);
        wn_Geo_addMesh(geo, mesh);
        wn_Mesh_delete(mesh);
    }
    return geo;
}

} // namespace testsupport
