/*
 * Tests surface points, which are three barycentric weights plus three flat point indices into a
 * Geo of several meshes. The tests cover their validity and position, the face frame from
 * getNormalOrientation, FaceIdSet and its text archive, point-based attribute conversion and the
 * projection of every Geo point. meshOf assembles small meshes through MeshBuilder. The TwoMeshGeo
 * fixture numbers points across meshes, so flat indices 0 to 2 are the first mesh and 3 to 4 the
 * second.
 */
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/FaceIdSetSerialization.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/PointBasedAttributes.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/geo/SurfacePointSerialization.h"
#include "wn/math/Projection.h"
#include "wn/utils/Serialization.h"

#include "archive_testing/ArchiveText.h"

#include <gtest/gtest.h>

#include <boost/serialization/vector.hpp>

#include <cmath>
#include <initializer_list>

namespace wn::geo {
namespace {

// Points are added first so the face index lists can refer to them.
Mesh meshOf(std::initializer_list<glm::vec3> points, std::vector<std::vector<std::uint32_t>> const& faces)
{
    MeshBuilder builder;
    for (glm::vec3 const& p : points) {
        builder.addPoint(p);
    }
    for (auto const& face : faces) {
        builder.addFace(face.begin(), face.end());
    }
    return builder.mesh();
}

// Two meshes, so that flat indices 3 and 4 lie in the second one.
class TwoMeshGeo : public ::testing::Test {
protected:
    TwoMeshGeo()
    {
        geo.addMesh(meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
        geo.addMesh(meshOf({{0, 0, -1}, {2, 2, 2}}, {{0, 1}}));
    }

    Geo geo;
};

TEST_F(TwoMeshGeo, ValidityAndPosition)
{
    // Index 5 is past the five points (0 to 4), so the point is invalid, and the out-parameter
    // form must leave out unchanged at 7.
    const SurfacePoint invalid{{1, 0, 0}, {0, 1, 5}};
    EXPECT_FALSE(surfacePointValid(geo, invalid));
    glm::vec3 out(7.0f);
    EXPECT_FALSE(getSurfacePoint(geo, invalid, out));
    EXPECT_EQ(out, glm::vec3(7.0f));
    EXPECT_FALSE(getSurfacePoint(geo, invalid).has_value());
    EXPECT_FALSE(getNormalOrientation(geo, invalid).has_value());

    // The weights (1, 0, 0) select index 4, the second mesh's point (2, 2, 2).
    const SurfacePoint corner{{1, 0, 0}, {4, 1, 2}};
    EXPECT_TRUE(surfacePointValid(geo, corner));
    ASSERT_TRUE(getSurfacePoint(geo, corner, out));
    EXPECT_EQ(out, glm::vec3(2, 2, 2));

    // Points 0 and 3 are (0,0,0) and (0,0,-1) from different meshes, and their halves give (0, 0,
    // -0.5).
    EXPECT_EQ(getSurfacePoint(geo, {{0.5f, 0.5f, 0}, {0, 3, 2}}), glm::vec3(0, 0, -0.5f));
    // 0.25·(1,0,0) + 0.25·(0,1,0) + 0.5·(2,2,2) = (1.25, 1.25, 1).
    EXPECT_EQ(getSurfacePoint(geo, {{0.25f, 0.25f, 0.5f}, {1, 2, 4}}), glm::vec3(1.25f, 1.25f, 1.0f));
    // Weights outside the triangle extrapolate.
    EXPECT_EQ(getSurfacePoint(geo, {{-1, 2, 0}, {0, 1, 1}}), glm::vec3(2, 0, 0));
}

TEST(BarIsInsideTriangle, NonNegativeWeightsWhateverTheirSum)
{
    // The weights need not sum to 1; any negative weight or NaN counts as outside.
    EXPECT_TRUE(barIsInsideTriangle({0, 0, 1}));
    EXPECT_TRUE(barIsInsideTriangle({2, 2, 2}));
    EXPECT_FALSE(barIsInsideTriangle({-0.0001f, 0.5f, 0.5f}));
    EXPECT_FALSE(barIsInsideTriangle({NAN, 0.5f, 0.5f}));
}

// glm matrices index [column][row], so columns 0, 1 and 2 are compared with X, Y and N. The ASSERT
// returns only from this helper.
void expectColumns(std::optional<glm::mat3> const& frame, glm::vec3 x, glm::vec3 y, glm::vec3 n)
{
    ASSERT_TRUE(frame.has_value());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((*frame)[0][i], x[i], 1e-6f) << "X[" << i << "]";
        EXPECT_NEAR((*frame)[1][i], y[i], 1e-6f) << "Y[" << i << "]";
        EXPECT_NEAR((*frame)[2][i], n[i], 1e-6f) << "N[" << i << "]";
    }
}

TEST(NormalOrientation, FrameOfTheFace)
{
    Geo geo;
    // There are no faces: surface points address the seven points directly. Point 4 lies 1e-8 from
    // the origin and point 5 lies on the x axis with points 0 and 1.
    geo.addMesh(meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1e-8f, 0, 0}, {2, 0, 0}, {3, 3, 3}}, {}));
    // Points 0, 1 and 2 span the xy plane, so the frame is the identity, with X along the edge
    // from the first point to the second.
    expectColumns(getNormalOrientation(geo, {{1, 0, 0}, {0, 1, 2}}), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // The normal is the up direction: Y falls back to (1, 0, 0).
    expectColumns(getNormalOrientation(geo, {{1, 0, 0}, {0, 1, 3}}), {0, 0, 1}, {1, 0, 0}, {0, 1, 0});

    // A tilted triangle gives an orthonormal right-handed frame whose Y leans towards world up.
    const auto tilted = getNormalOrientation(geo, {{1, 0, 0}, {1, 6, 2}});
    // Points 1, 6 and 2 are (1,0,0), (3,3,3) and (0,1,0), so the edges from the first point are
    // (2,3,3) and (-1,1,0).
    ASSERT_TRUE(tilted.has_value());
    const glm::mat3 m = *tilted;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            EXPECT_NEAR(glm::dot(m[a], m[b]), a == b ? 1.0f : 0.0f, 1e-5f);
        }
    }
    // The check asks that X × Y equal N, which is the right-handed part of the claim.
    EXPECT_NEAR(glm::dot(glm::cross(m[0], m[1]), m[2]), 1.0f, 1e-5f);
    // N must point along the normalized cross product of the two edges, in that order.
    EXPECT_NEAR(glm::dot(m[2], glm::normalize(glm::cross(glm::vec3(2, 3, 3), glm::vec3(-1, 1, 0)))), 1.0f, 1e-5f);
    // Y is world up made orthogonal to N: in the plane of N and up, on the side of up.
    const glm::vec3 up(0, 1, 0);
    // Y being orthogonal to N × up means Y lies in the plane of N and up.
    EXPECT_NEAR(glm::dot(m[1], glm::cross(m[2], up)), 0.0f, 1e-5f);
    EXPECT_GT(m[1].y, 0.0f);

    // The first point coincides with the second or with the third.
    EXPECT_FALSE(getNormalOrientation(geo, {{1, 0, 0}, {0, 4, 2}}).has_value());
    // Point 4 is only 1e-8 from point 0, which is close enough to count as the same point.
    EXPECT_FALSE(getNormalOrientation(geo, {{1, 0, 0}, {0, 2, 4}}).has_value());
    // No area: second and third points equal, or all three collinear.
    EXPECT_FALSE(getNormalOrientation(geo, {{1, 0, 0}, {0, 1, 1}}).has_value());
    // Points 0, 1 and 5 all lie on the x axis, so the triangle has no area.
    EXPECT_FALSE(getNormalOrientation(geo, {{1, 0, 0}, {0, 1, 5}}).has_value());
}

TEST(FaceIdSet, SetOperations)
{
    FaceIdSet set;
    set.add(3);
    set.add(4);
    // Adding an id that is already present changes nothing, so the size stays 2.
    set.add(3);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(4));

    FaceIdSet other(FaceIdSet::Set{4, 9, 10});
    // Adding a set forms the union, and removing a set drops only the ids it shares; the absent 77
    // is ignored.
    set.add(other);
    EXPECT_EQ(set.underlyingSet(), (FaceIdSet::Set{3, 4, 9, 10}));
    set.remove(FaceIdSet(FaceIdSet::Set{9, 77}));
    EXPECT_EQ(set.underlyingSet(), (FaceIdSet::Set{3, 4, 10}));

    auto it = set.begin();
    const std::uint64_t first = *it;
    // Removing through an iterator drops that single element.
    set.remove(it);
    EXPECT_FALSE(set.contains(first));
    EXPECT_EQ(set.size(), 2u);
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.begin(), set.end());
}

TEST(FaceIdSet, FindMaxPassesOverTheNoFaceId)
{
    // 0xFFFFFFFF is skipped as the no-face id. A set holding only that id, or nothing, gives 0,
    // while ids above 32 bits count normally.
    EXPECT_EQ(FaceIdSet(FaceIdSet::Set{3, 0xFFFFFFFFu, 7}).findMax(), 7u);
    EXPECT_EQ(FaceIdSet(FaceIdSet::Set{0xFFFFFFFFu}).findMax(), 0u);
    EXPECT_EQ(FaceIdSet().findMax(), 0u);
    EXPECT_EQ(FaceIdSet(FaceIdSet::Set{0x100000000u, 5}).findMax(), 0x100000000u);
}

TEST(SurfacePointText, VectorObjectsOfWeightsThenIndices)
{
    const SurfacePoint sp{{0.25f, 0.5f, -1.0f}, {3, 0, 4294967295u}};
    // Weights are archived before indices, each as a vector with its leading header numbers, and
    // the index 4294967295 passes through unchanged.
    EXPECT_EQ(testsupport::maskArchiveVersion(utils::serializeToString(sp)),
              testsupport::archiveText("0 0 0 0 2.500000000e-01 5.000000000e-01 -1.000000000e+00 0 0 3 0 4294967295"));
    SurfacePoint back;
    ASSERT_TRUE(utils::deserializeFromString(utils::serializeToString(sp), back));
    EXPECT_EQ(back, sp);
}

TEST(FaceIdSetText, IsThePlainListOfIds)
{
    const FaceIdSet one(FaceIdSet::Set{42});
    // A set is archived as its count followed by its ids.
    EXPECT_EQ(testsupport::maskArchiveVersion(utils::serializeToString(one)), testsupport::archiveText("1 0 42"));
    // The same text as a list of 64-bit ids.
    EXPECT_EQ(utils::serializeToString(one), utils::serializeToString(std::vector<std::size_t>{42}));

    // The round trip covers 0, the 32-bit no-face id and an id of 2^40.
    const FaceIdSet many(FaceIdSet::Set{0, 5, 0xFFFFFFFFu, 1ull << 40});
    FaceIdSet back;
    ASSERT_TRUE(utils::deserializeFromString(utils::serializeToString(many), back));
    EXPECT_EQ(back.underlyingSet(), many.underlyingSet());
}

TEST(FaceIdSetText, LoadingReplacesTheContentAndCollapsesRepeats)
{
    FaceIdSet set(FaceIdSet::Set{1, 2, 3, 99});
    // Loading replaces the old {1, 2, 3, 99} outright, and the repeated 4 collapses, leaving {2,
    // 4}.
    ASSERT_TRUE(utils::deserializeFromString(utils::serializeToString(std::vector<std::size_t>{4, 2, 4}), set));
    EXPECT_EQ(set.underlyingSet(), (FaceIdSet::Set{2, 4}));

    // A list of length zero empties the set.
    ASSERT_TRUE(utils::deserializeFromString("22 serialization::archive 17 0 0\n", set));
    EXPECT_EQ(set.size(), 0u);

    // A count beyond the values present fails instead of allocating.
    FaceIdSet lying;
    // The claimed count is far beyond the three values present, so the load must fail.
    EXPECT_FALSE(utils::deserializeFromString("22 serialization::archive 17 1000000000000 0 1 2\n", lying));
}

TEST(PointBasedAttributes, LastCornerWinsAndUnusedPointsStayZero)
{
    // Six points and three faces of three corners give corners 0 to 8, numbered face by face.
    // Corner c gets uv (c, 10 + c) and normal (0, 0, c + 1).
    MeshBuilder builder;
    for (int i = 0; i < 6; ++i) {
        builder.addPoint({float(i), 0, 0});
    }
    const std::vector<std::vector<std::uint32_t>> faces = {{0, 1, 3}, {1, 2, 4}, {3, 4, 2}};
    for (auto const& face : faces) {
        builder.addFace(face.begin(), face.end());
    }
    std::vector<glm::vec2> cornerUvs;
    std::vector<glm::vec3> cornerNormals;
    for (std::size_t corner = 0; corner < 9; ++corner) {
        cornerUvs.emplace_back(float(corner), 10.0f + float(corner));
        cornerNormals.emplace_back(0.0f, 0.0f, float(corner + 1));
    }
    builder.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, cornerUvs);
    builder.setNormalsAttribute(AttributeType::FACE_VERTEX_BASED, cornerNormals);
    const Mesh mesh = builder.mesh();

    // Point 3 is a corner of faces 0 (corner 2) and 2 (corner 0, position 6): face 2 wins.
    const std::vector<glm::vec2> uvs = convertToPointBasedUvs(mesh);
    // Corners 0 to 8 touch points 0,1,3,1,2,4,3,4,2, so the last writer of each point is corners
    // 0, 3, 8, 6 and 7. Point 5 is never used and stays (0, 0).
    EXPECT_EQ(uvs, (std::vector<glm::vec2>{{0, 10}, {3, 13}, {8, 18}, {6, 16}, {7, 17}, {0, 0}}));
    const std::vector<glm::vec3> normals = convertToPointBasedNormals(mesh);
    // Point 3's last corner is 6, whose normal z is 6 + 1 = 7.
    EXPECT_EQ(normals[3], glm::vec3(0, 0, 7));
    EXPECT_EQ(normals[5], glm::vec3(0));

    // Point-based attributes come back as stored for every point a face uses.
    MeshBuilder pointBased;
    // Point 3 is on no face, so its stored uv (7, 8) comes back as zero. A NONE normals attribute
    // gives all zeros, one per point.
    for (int i = 0; i < 4; ++i) {
        pointBased.addPoint({float(i), 1, 0});
    }
    const std::vector<std::uint32_t> face = {0, 2, 1};
    pointBased.addFace(face.begin(), face.end());
    pointBased.setUvsAttribute(AttributeType::POINT_BASED, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    pointBased.setNormalsAttribute(AttributeType::NONE, {});
    const Mesh pointMesh = pointBased.mesh();
    EXPECT_EQ(convertToPointBasedUvs(pointMesh), (std::vector<glm::vec2>{{1, 2}, {3, 4}, {5, 6}, {0, 0}}));
    EXPECT_EQ(convertToPointBasedNormals(pointMesh), std::vector<glm::vec3>(4, glm::vec3(0)));
    // A mesh without points gives an empty list.
    EXPECT_EQ(convertToPointBasedUvs(Mesh()), std::vector<glm::vec2>{});
}

TEST_F(TwoMeshGeo, TransformsAndProjectsEveryPointInFlatOrder)
{
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(1, 2, 3, 1);
    // Column 0, row 3 adds x into w, while the translation column adds (1, 2, 3).
    m[0][3] = 1.0f; // w = x + 1
    const std::vector<glm::vec3> moved = math::transformNoDiv(m, geo);
    // transformNoDiv keeps the xyz of m·(p, 1) without dividing by w; point (1,0,0) becomes (2, 2,
    // 3).
    EXPECT_EQ(moved, (std::vector<glm::vec3>{{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {1, 2, 2}, {3, 4, 5}}));
    const std::vector<glm::vec2> projected = math::project(m, geo);
    // project divides x and y by w = x + 1. For (2,2,2), w is 3, giving (3/3, 4/3). For (1,0,0), w
    // is 2, giving (2/2, 2/2).
    EXPECT_EQ(projected, (std::vector<glm::vec2>{{1, 2}, {1, 1}, {1, 3}, {1, 2}, {1, 4.0f / 3}}));
}

} // namespace
} // namespace wn::geo
