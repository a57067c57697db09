// Flat vertex lists, bounding box and centring of a geometry.
#include "wn/utils/GeoDrawing.h"

#include <algorithm>

#include <glm/matrix.hpp>

#include "geo_processing/render/CalcNormal.h"
#include "geo_processing/scene/Centering.h"
#include "wn/geo/Geo.h"

namespace wn::utils {

namespace {

using wn::geo::AttributeType;
using wn::geo::Geo;
using wn::geo::Mesh;

// Calls visit(mesh, face index) for every face of every mesh in flat order.
template <class Visit>
void forEachFace(Geo const& geo, Visit&& visit)
{
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const Mesh& mesh = geo.mesh(m);
        for (std::size_t f = 0; f < mesh.facesCount(); ++f)
            visit(mesh, f);
    }
}

std::vector<glm::vec3> reservedForFaces(Geo const& geo)
{
    std::vector<glm::vec3> out;
    // Three vertices per face fits triangle lists exactly; larger faces, and line lists with two
    // vertices per corner, grow the vector past this.
    out.reserve(3 * geo.facesCount());
    return out;
}

} // namespace

std::vector<glm::vec3> getOrGeneratePointBasedNormals(Geo const& geo)
{
    // One slot per point of the whole geometry, indexed flat; points that no case writes stay
    // zero.
    std::vector<glm::vec3> normals(geo.pointsCount(), glm::vec3(0.0f));
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const Mesh& mesh = geo.mesh(m);
        // Flat index of this mesh's first point, which shifts its local point indices into the
        // shared array.
        const auto offset = static_cast<std::ptrdiff_t>(geo.flatPointIdx(m, 0));
        switch (mesh.normalsAttribute()) {
        case AttributeType::POINT_BASED:
            // Copied as one block starting at the mesh's offset.
            std::copy(mesh.nBegin(), mesh.nEnd(), normals.begin() + offset);
            break;
        case AttributeType::FACE_VERTEX_BASED:
            // Each corner writes its normal to its point, so a point shared by several faces keeps
            // the normal of the last face visited.
            for (std::size_t f = 0; f < mesh.facesCount(); ++f)
                for (std::size_t c = 0; c < mesh.faceSize(f); ++c)
                    normals[static_cast<std::size_t>(offset) + mesh.facePoint(f, c)] = mesh.normal(f, c);
            break;
        default:
            // Without stored normals, each face of three or more corners writes its face normal to
            // all its points, and a shared point again keeps the last face's normal.
            for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
                if (mesh.faceSize(f) < 3)
                    continue;
                const glm::vec3 n = geo_processing::render::calcNormal(mesh.faceVertices(f));
                for (const std::uint32_t p : mesh.face(f))
                    normals[static_cast<std::size_t>(offset) + p] = n;
            }
            break;
        }
    }
    return normals;
}

std::vector<glm::vec3> getLines(Geo const& geo)
{
    std::vector<glm::vec3> lines = reservedForFaces(geo);
    forEachFace(geo, [&lines](Mesh const& mesh, std::size_t f) {
        const Mesh::IndexRange face = mesh.face(f);
        if (face.size() < 3)
            return;
        // Two endpoints per edge, with a closing edge from the last corner back to the first: a
        // quad yields 8 vertices.
        for (std::size_t c = 0; c < face.size(); ++c) {
            lines.push_back(mesh.point(face[c]));
            lines.push_back(mesh.point(face[(c + 1) % face.size()]));
        }
    });
    return lines;
}

std::vector<glm::vec3> getNormalsForLines(Geo const& geo)
{
    std::vector<glm::vec3> normals = reservedForFaces(geo);
    forEachFace(geo, [&normals](Mesh const& mesh, std::size_t f) {
        const std::size_t n = mesh.faceSize(f);
        if (n < 3)
            return;
        // Two copies of the face normal per corner, one per line endpoint, under the same skip
        // rule as getLines, so the two arrays stay index-aligned.
        normals.insert(normals.end(), 2 * n, geo_processing::render::calcNormal(mesh.faceVertices(f)));
    });
    return normals;
}

std::vector<glm::vec3> getIndependentTriangles(Geo const& geo)
{
    std::vector<glm::vec3> triangles = reservedForFaces(geo);
    forEachFace(geo, [&triangles](Mesh const& mesh, std::size_t f) {
        const Mesh::IndexRange face = mesh.face(f);
        // Fan from corner 0: a face of n corners gives n − 2 triangles, so a pentagon gives 9
        // vertices, and faces with fewer than three corners give none.
        for (std::size_t j = 2; j < face.size(); ++j) {
            triangles.push_back(mesh.point(face[0]));
            triangles.push_back(mesh.point(face[j - 1]));
            triangles.push_back(mesh.point(face[j]));
        }
    });
    return triangles;
}

std::pair<glm::vec3, glm::vec3> calculateBbox(Geo const& geo)
{
    // Spans every point of the geometry across all meshes.
    return geo_processing::scene::calculateBbox(geo.pBegin(), geo.pEnd());
}

glm::mat4 centerGeo(Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view)
{
    // The inverse of the view is the camera-to-world transform.
    return geo_processing::scene::calcCenteringMat(calculateBbox(geo), projection, glm::inverse(view));
}

} // namespace wn::utils
