// In-place transformation of meshes and geometries by a 4x4 matrix.
#pragma once

#include <glm/fwd.hpp>

namespace wn::geo {

class Mesh;
class Geo;

// Every point p becomes the xyz of matrix * (p, 1), without a division by w; every stored normal n,
// whatever the mesh's normal type, becomes the xyz of matrix * (n, 0), not renormalised. UVs stay.
void transformInPlace(Mesh& mesh, const glm::mat4& matrix);
// As above for every mesh; a matrix equal to the identity (all 16 elements compared as floats)
// changes nothing at all.
void transformInPlace(Geo& geo, const glm::mat4& matrix);

} // namespace wn::geo
