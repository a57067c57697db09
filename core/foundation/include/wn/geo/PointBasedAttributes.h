// One normal or UV per point from the per-corner attributes of a mesh, for writers and textures
// that need per-point values.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace wn::geo {

class Mesh;

// One value per point: the attribute of the last corner (in face and corner order) that uses the
// point; zero for points no face uses, and for every point of a mesh without the attribute.
std::vector<glm::vec2> convertToPointBasedUvs(Mesh const& mesh);
std::vector<glm::vec3> convertToPointBasedNormals(Mesh const& mesh);

} // namespace wn::geo
