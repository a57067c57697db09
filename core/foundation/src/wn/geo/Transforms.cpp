// In-place transformation of meshes and geometries.
#include "wn/geo/Transforms.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

namespace wn::geo {

namespace {

// Element by element as floats: -0 counts as 0 and a NaN anywhere makes the matrix no identity.
bool isIdentity(const glm::mat4& matrix)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!(matrix[column][row] == (column == row ? 1.0f : 0.0f)))
                return false;
    return true;
}

} // namespace

void transformInPlace(Mesh& mesh, const glm::mat4& matrix)
{
    for (auto p = mesh.pBegin(); p != mesh.pEnd(); ++p)
        *p = glm::vec3(matrix * glm::vec4(*p, 1.0f));
    for (auto n = mesh.nBegin(); n != mesh.nEnd(); ++n)
        *n = glm::vec3(matrix * glm::vec4(*n, 0.0f));
}

void transformInPlace(Geo& geo, const glm::mat4& matrix)
{
    if (isIdentity(matrix))
        return;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m)
        transformInPlace(geo.mesh(m), matrix);
}

} // namespace wn::geo
