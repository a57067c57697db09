// Flat vertex lists of a geometry for drawing (normals, wireframe lines, triangles), its bounding
// box and a model matrix that centres it in a view. All results are in the geometry's own
// coordinates and copied out, so they outlive the geometry.
#pragma once

#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace wn::geo {
class Geo;
}

namespace wn::utils {

// One normal per point in flat order: copied for POINT_BASED meshes; for FACE_VERTEX_BASED meshes
// the normal of the last corner that uses the point; for meshes without normals the face normal of
// the last face (of three or more corners) that uses the point. Points no face sets stay zero.
std::vector<glm::vec3> getOrGeneratePointBasedNormals(wn::geo::Geo const& geo);

// Pairs of points, one pair per edge of every face of three or more corners: (P0, P1), ...,
// (Pn-1, P0). An edge shared by two faces appears once for each.
std::vector<glm::vec3> getLines(wn::geo::Geo const& geo);

// The face normal of every vertex of `getLines`, entry for entry.
std::vector<glm::vec3> getNormalsForLines(wn::geo::Geo const& geo);

// Triples of points: the fan (P0, Pj-1, Pj), j = 2..n-1, of every face.
std::vector<glm::vec3> getIndependentTriangles(wn::geo::Geo const& geo);

// (minimum, maximum) corner over all points; an empty geometry gives (FLT_MAX x3, -FLT_MAX x3).
std::pair<glm::vec3, glm::vec3> calculateBbox(wn::geo::Geo const& geo);

// The model matrix that puts the geometry's bounding box centred in front of the camera so that it
// fills the image: `calcCenteringMat`(box, projection, inverse(view)).
glm::mat4 centerGeo(wn::geo::Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view);

} // namespace wn::utils
