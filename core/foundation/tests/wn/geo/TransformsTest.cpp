// In-place transformation of meshes and geometries by a 4x4 matrix.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "GeoTestSupport.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/Transforms.h"

namespace wn::geo {
namespace {

using testing::normalsOf;
using testing::pointsOf;
using testing::sameBits;
using testing::uvsOf;

// A triangle whose normals, stored with the given type, are all (0, 0, 1).
Mesh triangle(AttributeType normalsType, const glm::vec3& offset = glm::vec3(0.0f))
{
    MeshBuilder builder;
    builder.addPoint(offset + glm::vec3(0, 0, 0))
        .addPoint(offset + glm::vec3(1, 0, 0))
        .addPoint(offset + glm::vec3(0, 1, 0));
    const std::uint32_t corners[] = {0, 1, 2};
    builder.addFace(std::begin(corners), std::end(corners));
    // For NONE the second call keeps this list, so every type ends with three stored normals.
    builder.setNormalsAttribute(AttributeType::POINT_BASED, std::vector<glm::vec3>(3, glm::vec3(0, 0, 1)));
    builder.setNormalsAttribute(normalsType, std::vector<glm::vec3>(3, glm::vec3(0, 0, 1)));
    builder.setUvsAttribute(AttributeType::POINT_BASED, {{0, 0}, {1, 0}, {0, 1}});
    return builder.mesh();
}

TEST(Transforms, TranslationMovesPointsAndLeavesEveryStoredNormal)
{
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    for (AttributeType type : {AttributeType::POINT_BASED, AttributeType::FACE_VERTEX_BASED, AttributeType::NONE}) {
        SCOPED_TRACE(static_cast<int>(type));
        Mesh mesh = triangle(type);
        transformInPlace(mesh, translation);
        EXPECT_EQ(pointsOf(mesh), (std::vector<glm::vec3>{{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}));
        // Normals are directions with w = 0, so a translation leaves them, for NONE too since the
        // list is still stored.
        EXPECT_EQ(normalsOf(mesh), std::vector<glm::vec3>(3, glm::vec3(0, 0, 1)));
        EXPECT_EQ(uvsOf(mesh), (std::vector<glm::vec2>{{0, 0}, {1, 0}, {0, 1}}));
        // Transforming never changes the normals type.
        EXPECT_EQ(mesh.normalsAttribute(), type);
    }
}

TEST(Transforms, NormalsAreTransformedWithoutRenormalising)
{
    for (AttributeType type : {AttributeType::POINT_BASED, AttributeType::FACE_VERTEX_BASED, AttributeType::NONE}) {
        SCOPED_TRACE(static_cast<int>(type));
        Mesh scaled = triangle(type);
        transformInPlace(scaled, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
        EXPECT_EQ(pointsOf(scaled), (std::vector<glm::vec3>{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
        // Normals are multiplied by the matrix itself, not its inverse transpose, so a scale of 2
        // doubles them to (0, 0, 2).
        EXPECT_EQ(normalsOf(scaled), std::vector<glm::vec3>(3, glm::vec3(0, 0, 2)));

        // A quarter turn about x takes the normal (0, 0, 1) to (0, -1, 0).
        Mesh turned = triangle(type);
        transformInPlace(turned, glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
        for (const glm::vec3& n : normalsOf(turned)) {
            EXPECT_NEAR(n.x, 0.0f, 1e-7f);
            EXPECT_NEAR(n.y, -1.0f, 1e-7f);
            EXPECT_NEAR(n.z, 0.0f, 1e-7f);
        }
        // Point 2 (0, 1, 0) turns to (0, 0, 1); the tolerance covers the inexact cosine of 90
        // degrees.
        EXPECT_NEAR(turned.point(2).z, 1.0f, 1e-7f);
    }
}

TEST(Transforms, PointsAreNotDividedByW)
{
    // Column-major: the last row (0, 0, 1, 0) makes w = z, as a perspective matrix would.
    glm::mat4 projective(1.0f);
    // Column 3 sets the translation (1, 2, 3) and zeroes the bottom-right entry.
    projective[3] = glm::vec4(1, 2, 3, 0);
    projective[2][3] = 1.0f;
    // Raised to z = 4, so every point's w would be 4.
    Mesh mesh = triangle(AttributeType::POINT_BASED, glm::vec3(0, 0, 4));
    transformInPlace(mesh, projective);
    // Only x, y, z are kept: (0, 0, 4) becomes (1, 2, 7), where dividing by w = 4 would give
    // (0.25, 0.5, 1.75).
    EXPECT_EQ(pointsOf(mesh), (std::vector<glm::vec3>{{1, 2, 7}, {2, 2, 7}, {1, 3, 7}}));
    // Directions get no translation: (0, 0, 1, 0) -> (0, 0, 1).
    EXPECT_EQ(normalsOf(mesh), std::vector<glm::vec3>(3, glm::vec3(0, 0, 1)));
}

TEST(Transforms, GeometryIdentityChangesNoBit)
{
    // A NaN built from raw bits, which arithmetic need not keep as it is.
    const float nan = std::bit_cast<float>(0x7fc0abcdu);
    MeshBuilder builder;
    builder.addPoint({nan, -0.0f, 1.0f}).addPoint({-0.0f, 2.0f, nan});
    builder.setNormalsAttribute(AttributeType::POINT_BASED, {{-0.0f, nan, 0.0f}, {0.0f, 0.0f, -0.0f}});
    Geo geo;
    geo.addMesh(builder.mesh());
    const std::vector<glm::vec3> points = pointsOf(geo.mesh(0));
    const std::vector<glm::vec3> normals = normalsOf(geo.mesh(0));

    // Off-diagonal zeros of either sign still make the identity.
    glm::mat4 signedZeros(1.0f);
    signedZeros[1][0] = -0.0f;
    signedZeros[3][2] = -0.0f;
    // sameBits compares bit patterns, so both matrices must leave the NaN bits and zero signs
    // untouched; the identity test compares values, where -0 equals +0.
    for (const glm::mat4& identity : {glm::mat4(1.0f), signedZeros}) {
        transformInPlace(geo, identity);
        EXPECT_TRUE(sameBits(pointsOf(geo.mesh(0)), points));
        EXPECT_TRUE(sameBits(normalsOf(geo.mesh(0)), normals));
    }

    // The mesh form always multiplies: -0 * 1 + 0 gives +0.
    MeshBuilder negativeZero;
    negativeZero.addPoint({-0.0f, -0.0f, -0.0f});
    Mesh mesh = negativeZero.mesh();
    transformInPlace(mesh, glm::mat4(1.0f));
    EXPECT_FALSE(std::signbit(mesh.point(0).x));

    // A NaN anywhere makes the matrix no identity.
    glm::mat4 notIdentity(1.0f);
    notIdentity[3][0] = std::numeric_limits<float>::quiet_NaN();
    // The NaN sits in the x translation, so every transformed x gets NaN added.
    transformInPlace(geo, notIdentity);
    EXPECT_TRUE(std::isnan(geo.mesh(0).point(1).x));
}

TEST(Transforms, GeometryTransformsEveryMeshAndKeepsItsCounts)
{
    Geo geo;
    geo.addMesh(triangle(AttributeType::POINT_BASED));
    // An empty mesh in the middle adds no points or faces.
    geo.addMesh(Mesh());
    geo.addMesh(triangle(AttributeType::FACE_VERTEX_BASED, glm::vec3(5, 0, 0)));
    transformInPlace(geo, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1)));

    EXPECT_EQ(geo.geoVertices(),
              (std::vector<glm::vec3>{{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {5, 0, -1}, {6, 0, -1}, {5, 1, -1}}));
    EXPECT_EQ(geo.meshesCount(), 3u);
    EXPECT_EQ(geo.pointsCount(), 6u);
    EXPECT_EQ(geo.facesCount(), 2u);
    // Counts the points before mesh 2: three from mesh 0 and none from the empty mesh 1.
    EXPECT_EQ(geo.cumulativePointsCount(2), 3u);
}

} // namespace
} // namespace wn::geo
