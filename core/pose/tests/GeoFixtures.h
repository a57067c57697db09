// Small geometries and camera set-ups shared by the rendering, picking and painting tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/math/Projection.h"

namespace posetest {

using Faces = std::vector<std::vector<std::uint32_t>>;

inline wn::geo::Mesh meshOf(std::vector<glm::vec3> const& points, Faces const& faces)
{
    wn::geo::MeshBuilder builder;
    for (glm::vec3 const& p : points)
        builder.addPoint(p);
    for (auto const& face : faces)
        builder.addFace(face.begin(), face.end());
    return builder.mesh();
}

inline wn::geo::Geo geoOf(std::vector<wn::geo::Mesh> meshes)
{
    wn::geo::Geo geo;
    for (wn::geo::Mesh& mesh : meshes)
        geo.addMesh(std::move(mesh));
    return geo;
}

// A square of side 2 centred on the camera axis at view depth z, facing the camera: corners
// counter-clockwise seen from the camera.
inline wn::geo::Mesh squareAt(float z)
{
    return meshOf({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}, {{0, 1, 2, 3}});
}

// A camera for a W x H image with the focal length equal to the width; the principal point in
// the middle.
inline glm::mat4 cameraFor(float width, float height, float near = 0.1f, float far = 100.0f)
{
    return wn::math::projMat(1.0f, width, height, 1.0f, near, far);
}

} // namespace posetest
