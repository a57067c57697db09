// Mesh lists as vectors.
#include "face_testing/MeshContents.h"

#include "wn/geo/MeshBuilder.h"

namespace face_testing {

// Copies each face as its own list of point indices, in face order.
std::vector<MeshFace> facesOf(wn::geo::Mesh const& mesh)
{
    std::vector<MeshFace> faces;
    for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
        faces.emplace_back(mesh.face(f).begin(), mesh.face(f).end());
    }
    return faces;
}

// Points, normals and uvs are copied out as they are stored in the mesh.
std::vector<glm::vec3> pointsOf(wn::geo::Mesh const& mesh)
{
    return {mesh.pBegin(), mesh.pEnd()};
}

std::vector<glm::vec3> normalsOf(wn::geo::Mesh const& mesh)
{
    return {mesh.nBegin(), mesh.nEnd()};
}

std::vector<glm::vec2> uvsOf(wn::geo::Mesh const& mesh)
{
    return {mesh.uvBegin(), mesh.uvEnd()};
}

// Normals are copied only if the mesh has a normals attribute; normalsPerPoint is true only for
// POINT_BASED, and the writers treat any other kind as one normal per polygon corner. Uvs, when
// present, form a single uv layer.
FaceMeshData faceMeshDataOf(wn::geo::Mesh const& mesh)
{
    FaceMeshData data;
    data.points = pointsOf(mesh);
    data.polygons = facesOf(mesh);
    if (mesh.normalsAttribute() != wn::geo::AttributeType::NONE) {
        data.normals = normalsOf(mesh);
        data.normalsPerPoint = mesh.normalsAttribute() == wn::geo::AttributeType::POINT_BASED;
    }
    if (mesh.uvsAttribute() != wn::geo::AttributeType::NONE) {
        data.uvLayers.push_back(uvsOf(mesh));
    }
    return data;
}

// The mesh holds points only and no faces.
wn::geo::Geo pointsGeo(std::vector<glm::vec3> const& points)
{
    wn::geo::MeshBuilder builder;
    for (glm::vec3 const& p : points) {
        builder.addPoint(p);
    }
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    return geo;
}

} // namespace face_testing
