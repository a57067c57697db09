// Geometries built and read through the C interface in tests.
#pragma once

#include "corvane/wn.h"

#include <vector>

namespace capi_test {

using Points = std::vector<std::vector<float>>;

// A mesh of these points and faces, made by the builder.
inline wn_Mesh* buildMesh(const std::vector<wn_vec3>& points, const std::vector<std::vector<int>>& faces)
{
    wn_MeshBuilder* builder = wn_MeshBuilder_new();
    for (const wn_vec3& p : points)
        wn_MeshBuilder_addPoint(builder, p);
    for (const auto& face : faces)
        wn_MeshBuilder_addFace(builder, face.data(), face.size());
    wn_Mesh* mesh = wn_MeshBuilder_mesh(builder);
    wn_MeshBuilder_delete(builder);
    return mesh;
}

// A geometry of one such mesh.
inline wn_Geo* geoOf(const std::vector<wn_vec3>& points, const std::vector<std::vector<int>>& faces)
{
    wn_Mesh* mesh = buildMesh(points, faces);
    wn_Geo* geo = wn_Geo_new();
    wn_Geo_addMesh(geo, mesh);
    wn_Mesh_delete(mesh);
    return geo;
}

// The points of a vector, which is deleted.
inline Points pointsOf(wn_vector_wn_vec3* vector)
{
    Points points;
    for (size_t i = 0; i < wn_vector_wn_vec3_size(vector); ++i) {
        const wn_vec3 p = wn_vector_wn_vec3_dataArray(vector)[i];
        points.push_back({p.x, p.y, p.z});
    }
    wn_vector_wn_vec3_delete(vector);
    return points;
}

} // namespace capi_test
