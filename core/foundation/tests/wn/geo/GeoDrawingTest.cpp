// Drawing lists, bounding boxes and centring of geometries.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "geo_processing/render/CalcNormal.h"
#include "geo_processing/scene/Centering.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/math/Projection.h"
#include "wn/utils/GeoDrawing.h"

namespace wn::utils {
namespace {

using geo::AttributeType;
using geo::Geo;
using geo::Mesh;
using geo::MeshBuilder;
using Faces = std::vector<std::vector<std::uint32_t>>;

// Builds one mesh from points and from faces given as lists of point indices; by default the mesh
// has no normals attribute.
Mesh meshOf(std::vector<glm::vec3> const& points, Faces const& faces, AttributeType normalsType = AttributeType::NONE,
            std::vector<glm::vec3> normals = {})
{
    MeshBuilder builder;
    for (glm::vec3 const& p : points)
        builder.addPoint(p);
    for (auto const& face : faces)
        builder.addFace(face.begin(), face.end());
    builder.setNormalsAttribute(normalsType, std::move(normals));
    return builder.mesh();
}

Geo geoOf(std::vector<Mesh> meshes)
{
    Geo geo;
    for (Mesh& mesh : meshes)
        geo.addMesh(std::move(mesh));
    return geo;
}

// Corners of the unit square in z = 0, counter-clockwise as seen from +z.
const glm::vec3 A{0, 0, 0};
const glm::vec3 B{1, 0, 0};
const glm::vec3 C{1, 1, 0};
const glm::vec3 D{0, 1, 0};

TEST(GeoDrawing, QuadGivesClosedLineLoopFanTrianglesAndItsNormalPerLineVertex)
{
    const Geo quad = geoOf({meshOf({A, B, C, D}, {{0, 1, 2, 3}})});
    // Each face edge becomes a pair of endpoints, ending with the edge back to the first corner,
    // and every line vertex carries the face normal +z; the quad fans out from corner 0 into the
    // triangles A B C and A C D.
    EXPECT_EQ(getLines(quad), (std::vector<glm::vec3>{A, B, B, C, C, D, D, A}));
    EXPECT_EQ(getNormalsForLines(quad), std::vector<glm::vec3>(8, glm::vec3(0, 0, 1)));
    EXPECT_EQ(getIndependentTriangles(quad), (std::vector<glm::vec3>{A, B, C, A, C, D}));
}

TEST(GeoDrawing, SharedEdgeIsListedOncePerFaceInEachDirection)
{
    const Geo two = geoOf({meshOf({A, B, C, D}, {{0, 1, 2}, {0, 2, 3}})});
    const std::vector<glm::vec3> lines = getLines(two);
    ASSERT_EQ(lines.size(), 12u);
    // Face 0 ends with the edge C to A and face 1 starts with A to C, so the shared diagonal is
    // listed twice, once in each direction.
    EXPECT_EQ(lines[4], C);
    EXPECT_EQ(lines[5], A);
    EXPECT_EQ(lines[6], A);
    EXPECT_EQ(lines[7], C);
    EXPECT_EQ(getNormalsForLines(two).size(), 12u);
}

TEST(GeoDrawing, FacesUnderThreeCornersAddNothingAndSetNoNormals)
{
    const Geo geo = geoOf({meshOf({A, B, C, D, {5, 5, 5}}, {{}, {4}, {3, 4}, {0, 1, 2}})});
    // Faces with zero, one or two corners add no lines or triangles; only the triangle adds its
    // three edges.
    EXPECT_EQ(getLines(geo), (std::vector<glm::vec3>{A, B, B, C, C, A}));
    EXPECT_EQ(getNormalsForLines(geo).size(), 6u);
    EXPECT_EQ(getIndependentTriangles(geo), (std::vector<glm::vec3>{A, B, C}));
    const std::vector<glm::vec3> normals = getOrGeneratePointBasedNormals(geo);
    // Points 3 and 4 are used only by faces too small to have a normal, so they keep a zero
    // normal.
    EXPECT_EQ(normals[3], glm::vec3(0.0f));
    EXPECT_EQ(normals[4], glm::vec3(0.0f));
    EXPECT_EQ(normals[0], glm::vec3(0, 0, 1));
}

TEST(GeoDrawing, GeneratedPointNormalIsThatOfTheLastFaceUsingThePoint)
{
    // Face 0 lies in z = 0, face 1 in x = 0; both use point 0.
    const Geo geo = geoOf({meshOf({A, B, D, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}})});
    const std::vector<glm::vec3> normals = getOrGeneratePointBasedNormals(geo);
    // Face 1, through A, D and (0,0,1), has the normal +x; point 0 takes it because face 1 comes
    // last, while point 1 keeps face 0's +z.
    EXPECT_EQ(normals[0], glm::vec3(1, 0, 0));
    EXPECT_EQ(normals[1], glm::vec3(0, 0, 1));
    EXPECT_EQ(normals[3], glm::vec3(1, 0, 0));
}

TEST(GeoDrawing, StoredNormalsAreCopiedInFlatOrder)
{
    const glm::vec3 n0{0, 0, 2}, n1{0, 3, 0}, n2{4, 0, 0}, n3{1, 1, 1}, n4{2, 2, 2};
    const Geo pointBased = geoOf({meshOf({A, B, C}, {{0, 1, 2}}, AttributeType::POINT_BASED, {n0, n1, n2}),
                                  meshOf({A, B}, {}, AttributeType::POINT_BASED, {n3, n4})});
    // Stored normals come back unnormalised and in flat point order across both meshes, and the
    // second mesh needs no faces for this.
    EXPECT_EQ(getOrGeneratePointBasedNormals(pointBased), (std::vector<glm::vec3>{n0, n1, n2, n3, n4}));

    // Corner normals: point 0 is used by the corners 0 and 3; the later one wins. Point 3 is unused.
    const Geo cornerBased =
        geoOf({meshOf({A, B, C, D}, {{0, 1, 2}, {2, 0}}, AttributeType::FACE_VERTEX_BASED, {n0, n1, n2, n3, n4})});
    // Point 2 is used by corners 2 and 3, so it likewise takes the later n3 over n2.
    EXPECT_EQ(getOrGeneratePointBasedNormals(cornerBased), (std::vector<glm::vec3>{n4, n1, n3, glm::vec3(0.0f)}));
}

TEST(GeoDrawing, FaceNormalUsesCornersSpreadAroundThePolygon)
{
    // A hexagon whose corners 1, 3 and 5 are lifted out of the plane: corners 0, 2 and 4 decide.
    const Geo hexagon = geoOf({meshOf(
        {{1, 0, 0}, {0.5f, 1, 7}, {-0.5f, 1, 0}, {-1, 0, 9}, {-0.5f, -1, 0}, {0.5f, -1, 5}}, {{0, 1, 2, 3, 4, 5}})});
    // Corners 0, 2 and 4 turn counter-clockwise as seen from +z, so the unit normal is exactly +z
    // despite heights up to 9 on the other corners.
    EXPECT_EQ(geo_processing::render::calcNormal(hexagon.faceVertices(0)), glm::vec3(0, 0, 1));
    // A quad uses corners 0, 1 and 3: lifting corner 2 does not tilt it.
    const Geo quad = geoOf({meshOf({A, B, {1, 1, 4}, D}, {{0, 1, 2, 3}})});
    EXPECT_EQ(geo_processing::render::calcNormal(quad.faceVertices(0)), glm::vec3(0, 0, 1));
}

TEST(GeoDrawing, BoundingBox)
{
    // An empty geometry gives the largest finite float as the minimum and its negation as the
    // maximum, an inverted box.
    const float big = 3.4028235e38f;
    EXPECT_EQ(calculateBbox(Geo()), std::make_pair(glm::vec3(big), glm::vec3(-big)));

    const glm::vec3 p{-1.5f, 2, 7};
    EXPECT_EQ(calculateBbox(geoOf({meshOf({p}, {})})), std::make_pair(p, p));

    const Geo negative = geoOf({meshOf({{-1, -5, -3}}, {}), meshOf({{-4, -2, -9}}, {})});
    // Minimum and maximum are taken separately on each axis across meshes, so each corner of the
    // box mixes coordinates from different points.
    EXPECT_EQ(calculateBbox(negative), std::make_pair(glm::vec3(-4, -5, -9), glm::vec3(-1, -2, -3)));

    // The range form over the mutable flat iterators.
    Geo mutableGeo = negative;
    // The iterator-range overload gives the same box as the whole-geometry call.
    EXPECT_EQ(geo_processing::scene::calculateBbox(mutableGeo.pBegin(), mutableGeo.pEnd()), calculateBbox(negative));
}

TEST(GeoDrawing, CenteringPutsTheFrontFaceWhereTheBoxFitsTheImage)
{
    const Geo cube = geoOf({meshOf({{-1, -1, -1}, {1, 1, 1}}, {})});
    const glm::mat4 projection = math::projMat(1, 1000, 1000, 1, 0.1f, 100.0f);
    // The cube's half-width of 1 fits the image at distance 2 (1000 over 500 times 1), so its
    // front face at z = 1 moves to z = -2, a shift of -3.
    EXPECT_EQ(centerGeo(cube, projection, glm::mat4(1.0f)), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -3)));

    // Off-centre wide box: the width (4 across, focal 1000 over half-width 500) decides, and the
    // placement multiplies from the left.
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
    const glm::mat4 m = geo_processing::scene::calcCenteringMat({{1, 2, 0}, {5, 4, 2}}, projection, placement);
    // The centre (3, 3, 1) moves onto the axis, and the front face z = 2 moves to z = -4, twice
    // the half-width of 2, which gives the shift (-3, -3, -6).
    EXPECT_EQ(m, placement * glm::translate(glm::mat4(1.0f), glm::vec3(-3, -3, -4 - 2)));
    // The view's inverse is the placement.
    EXPECT_EQ(centerGeo(cube, projection, glm::inverse(placement)),
              placement * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -3)));
}

} // namespace
} // namespace wn::utils
