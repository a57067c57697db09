// The built-in primitives: exact point and face order, exact floats, and their shape checked against
// the surfaces they stand for.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "GeoTestSupport.h"
#include "wn/geo/Primitives.h"

namespace wn::geo {
namespace {

using testing::facesOf;
using testing::normalsOf;
using testing::pointsOf;
using testing::uvsOf;
using Faces = std::vector<std::vector<std::uint32_t>>;

// The primitives store normals and UVs per point, so both counts equal the point count.
void expectPointBasedAttributes(const Mesh& mesh)
{
    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::POINT_BASED);
    EXPECT_EQ(mesh.uvsAttribute(), AttributeType::POINT_BASED);
    EXPECT_EQ(mesh.normalsCount(), mesh.pointsCount());
    EXPECT_EQ(mesh.uvsCount(), mesh.pointsCount());
}

TEST(Primitives, PlaneOfOneSegment)
{
    // A 2 by 2 plane centred on the origin in z = 0. Points run column by column, x outer and y
    // inner.
    const Mesh plane = createPlaneMesh(1, 1, 2.0f, 2.0f);
    expectPointBasedAttributes(plane);
    EXPECT_EQ(pointsOf(plane), (std::vector<glm::vec3>{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}}));
    EXPECT_EQ(uvsOf(plane), (std::vector<glm::vec2>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(normalsOf(plane), std::vector<glm::vec3>(4, glm::vec3(0, 0, 1)));
    // Corners (-1,-1), (1,-1), (1,1), (-1,1) run counter-clockwise seen from +z, the side the
    // normals face.
    EXPECT_EQ(facesOf(plane), (Faces{{0, 2, 3, 1}}));
}

TEST(Primitives, PlaneFacesRunColumnByColumn)
{
    const Mesh plane = createPlaneMesh(3, 2, 3.0f, 1.0f);
    // (3 + 1) by (2 + 1) points give 12, with point index l * 3 + i.
    EXPECT_EQ(plane.pointsCount(), 12u);
    ASSERT_EQ(plane.facesCount(), 6u);
    // Column l = 2, row i = 1 is the third face.
    EXPECT_EQ(facesOf(plane)[2], (std::vector<std::uint32_t>{3, 6, 7, 4}));
    // Face 0 spans columns 0 and 1 and rows 0 and 1: indices 0, 3, 4, 1.
    EXPECT_EQ(facesOf(plane)[0], (std::vector<std::uint32_t>{0, 3, 4, 1}));
}

TEST(Primitives, CylinderOfFourSegments)
{
    const Mesh cylinder = createCylinderMesh(4, 1, 1.0f, 2.0f);
    expectPointBasedAttributes(cylinder);
    // The side has (4 + 1) by (1 + 1) = 10 points. Each cap adds a centre and 5 rim points, giving
    // 10 + 6 + 6 = 22.
    ASSERT_EQ(cylinder.pointsCount(), 22u);
    // Height 2 puts the ends at y = ±1. Azimuth 0 gives sin 0 = 0 and cos 0 = 1, so the first
    // point lies at z = radius.
    EXPECT_EQ(cylinder.point(0), glm::vec3(0, -1, 1));
    EXPECT_EQ(cylinder.point(10), glm::vec3(0, 1, 0));
    EXPECT_EQ(uvsOf(cylinder)[10], glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(normalsOf(cylinder)[10], glm::vec3(0, 1, 0));
    EXPECT_EQ(cylinder.point(16), glm::vec3(0, -1, 0));
    EXPECT_EQ(uvsOf(cylinder)[16], glm::vec2(0.75f, 0.75f));
    EXPECT_EQ(normalsOf(cylinder)[16], glm::vec3(0, -1, 0));

    const Faces faces = facesOf(cylinder);
    ASSERT_EQ(faces.size(), 12u);
    EXPECT_EQ(faces[0], (std::vector<std::uint32_t>{0, 2, 3, 1}));
    // Faces 0 to 3 are side quads, 4 to 7 fan from the top centre 10, and 8 to 11 fan from the
    // bottom centre 16.
    EXPECT_EQ(faces[4], (std::vector<std::uint32_t>{12, 10, 11}));
    EXPECT_EQ(faces[7], (std::vector<std::uint32_t>{15, 10, 14}));
    EXPECT_EQ(faces[8], (std::vector<std::uint32_t>{17, 16, 18}));
    EXPECT_EQ(faces[11], (std::vector<std::uint32_t>{20, 16, 21}));
}

TEST(Primitives, SphereOfFourByThreeSegments)
{
    const Mesh sphere = createSphereMesh(4, 3, 1.0f);
    expectPointBasedAttributes(sphere);
    // Two poles plus (4 + 1) meridians of 3 - 1 ring points each: 2 + 10 = 12.
    ASSERT_EQ(sphere.pointsCount(), 12u);
    EXPECT_EQ(sphere.point(0), glm::vec3(0, -1, 0));
    EXPECT_EQ(uvsOf(sphere)[0], glm::vec2(0.5f, 0.0f));
    EXPECT_EQ(sphere.point(11), glm::vec3(0, 1, 0));
    EXPECT_EQ(uvsOf(sphere)[11], glm::vec2(0.5f, 1.0f));
    // Meridian 0, first ring: theta = pi/3, phi = 0.
    EXPECT_NEAR(sphere.point(1).x, 0.0f, 1e-7f);
    EXPECT_NEAR(sphere.point(1).y, -0.5f, 1e-6f);
    // A ring point is radius times (-sin θ sin φ, -cos θ, -sin θ cos φ). θ = π/3 and φ = 0 give y
    // = -0.5 and z = -0.866.
    EXPECT_NEAR(sphere.point(1).z, -0.8660254f, 1e-6f);
    EXPECT_EQ(uvsOf(sphere)[1], glm::vec2(0.0f, 0.2f));
    EXPECT_EQ(uvsOf(sphere)[2], glm::vec2(0.0f, 0.8f));
    // Meridian 1 (phi = pi/2) turns from -z towards -x.
    EXPECT_NEAR(sphere.point(3).x, -0.8660254f, 1e-6f);

    const Faces faces = facesOf(sphere);
    ASSERT_EQ(faces.size(), 12u);
    // Each meridian strip adds a quad, then a triangle to the bottom pole 0, then one to the top
    // pole 11, so face 11 is the top triangle of strip 3.
    EXPECT_EQ(faces[0], (std::vector<std::uint32_t>{1, 3, 4, 2}));
    EXPECT_EQ(faces[1], (std::vector<std::uint32_t>{1, 0, 3}));
    EXPECT_EQ(faces[2], (std::vector<std::uint32_t>{4, 11, 2}));
    EXPECT_EQ(faces[11], (std::vector<std::uint32_t>{10, 11, 8}));
}

TEST(Primitives, BoxOfOneSegmentPerSide)
{
    const Mesh box = createCubeMesh(1, 1, 1, 2.0f, 2.0f, 2.0f);
    expectPointBasedAttributes(box);
    // Each of the six sides has its own four points, so every side can carry its own normal: 6 × 4
    // = 24.
    ASSERT_EQ(box.pointsCount(), 24u);
    EXPECT_EQ(pointsOf(box)[0], glm::vec3(1, -1, -1));
    EXPECT_EQ(pointsOf(box)[1], glm::vec3(1, 1, -1));
    EXPECT_EQ(pointsOf(box)[2], glm::vec3(1, -1, 1));
    EXPECT_EQ(pointsOf(box)[3], glm::vec3(1, 1, 1));
    for (std::size_t p = 0; p < 4; ++p)
        EXPECT_EQ(normalsOf(box)[p], glm::vec3(1, 0, 0));

    const Faces faces = facesOf(box);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0], (std::vector<std::uint32_t>{1, 3, 2, 0}));
    EXPECT_EQ(faces[2], (std::vector<std::uint32_t>{8, 10, 11, 9}));

    // The UV cross: side 0 flipped in u at the left of the middle row, the top above side 1, the
    // bottom below it, with the thirds as the floats 0.33333334 and 0.6666667.
    const std::vector<glm::vec2> uvs = uvsOf(box);
    EXPECT_EQ(uvs[0], glm::vec2(0.25f, 0.33333334f));
    EXPECT_EQ(uvs[3], glm::vec2(0.0f, 0.6666667f));
    EXPECT_EQ(uvs[16], glm::vec2(0.5f, 0.6666667f));
    EXPECT_EQ(uvs[19], glm::vec2(0.25f, 1.0f));
    EXPECT_EQ(uvs[20], glm::vec2(0.5f, 0.33333334f));
    EXPECT_EQ(uvs[23], glm::vec2(0.25f, 0.0f));
}

// Pins refer to these exact floats: steps are divided once in single precision, 2 pi and pi are the
// floats 6.2831855 and 3.1415927, and every coordinate is step * index + offset.
TEST(Primitives, CoordinatesAreStepTimesIndexInSinglePrecision)
{
    // The step is computed once in float, as the primitives are expected to do, so exact equality
    // holds.
    const float azimuthStep = 2.0f * std::numbers::pi_v<float> / 7.0f;

    // A plane of 3 by 7 segments has 8 points per column, so index l * 8 + i.
    const Mesh plane = createPlaneMesh(3, 7, 1.3f, 2.9f);
    for (std::uint32_t l = 0; l <= 3; ++l)
        for (std::uint32_t i = 0; i <= 7; ++i)
            EXPECT_EQ(plane.point(l * 8 + i),
                      glm::vec3(1.3f / 3.0f * static_cast<float>(l) - 1.3f * 0.5f,
                                2.9f / 7.0f * static_cast<float>(i) - 0.5f * 2.9f, 0.0f));

    // Two height segments give 3 points per meridian. Index h * 3 is the bottom point of meridian
    // h, at y = -0.5 for height 1.
    const Mesh cylinder = createCylinderMesh(7, 2, 1.5f, 1.0f);
    for (std::uint32_t h = 0; h <= 7; ++h) {
        const float theta = azimuthStep * static_cast<float>(h);
        EXPECT_EQ(cylinder.point(h * 3), glm::vec3(1.5f * std::sin(theta), -0.5f, 1.5f * std::cos(theta))) << h;
    }
    // The seam lies at the float 2 pi, whose sine is not 0.
    EXPECT_NE(cylinder.point(7 * 3).x, 0.0f);
    // The seam's u is exactly 1, although its position is not exactly the one at azimuth 0.
    EXPECT_EQ(uvsOf(cylinder)[7 * 3].x, 1.0f);

    // Nine segments give 8 ring points per meridian after the pole at index 0, with θ = π/9 × (j +
    // 1).
    const Mesh sphere = createSphereMesh(7, 9, 2.0f);
    for (std::uint32_t i = 0; i <= 7; ++i) {
        const float phi = azimuthStep * static_cast<float>(i);
        for (std::uint32_t j = 0; j < 8; ++j) {
            const float theta = std::numbers::pi_v<float> / 9.0f * static_cast<float>(j + 1);
            const glm::vec3 normal(-std::sin(theta) * std::sin(phi), -std::cos(theta),
                                   -std::sin(theta) * std::cos(phi));
            EXPECT_EQ(sphere.point(1 + i * 8 + j), 2.0f * normal) << i << ", " << j;
        }
    }
}

// Expected point count and the number of 4-corner and 3-corner faces.
struct PrimitiveCase {
    std::string name;
    std::function<Mesh()> build;
    std::size_t points;
    std::size_t quads;
    std::size_t triangles;
};

std::vector<PrimitiveCase> primitiveCases()
{
    return {
        {"plane 1x1", [] { return createPlaneMesh(1, 1, 2.0f, 2.0f); }, 4, 1, 0},
        {"plane 5x3", [] { return createPlaneMesh(5, 3, 1.5f, 0.7f); }, 24, 15, 0},
        {"cylinder 4x1", [] { return createCylinderMesh(4, 1, 1.0f, 2.0f); }, 22, 4, 8},
        {"cylinder 7x3", [] { return createCylinderMesh(7, 3, 0.3f, 5.0f); }, 8 * 6 + 2, 21, 14},
        {"sphere 4x3", [] { return createSphereMesh(4, 3, 1.0f); }, 12, 4, 8},
        {"sphere 9x6", [] { return createSphereMesh(9, 6, 2.5f); }, 10 * 5 + 2, 36, 18},
        {"box 1x1x1", [] { return createCubeMesh(1, 1, 1, 2.0f, 2.0f, 2.0f); }, 24, 6, 0},
        {"box 2x3x4", [] { return createCubeMesh(2, 3, 4, 1.0f, 2.0f, 3.0f); }, 2 * (5 * 4 + 3 * 4 + 3 * 5),
         2 * (4 * 3 + 2 * 3 + 2 * 4), 0},
    };
}

TEST(Primitives, CountsFollowTheSegments)
{
    for (const PrimitiveCase& c : primitiveCases()) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = c.build();
        EXPECT_EQ(mesh.pointsCount(), c.points);
        ASSERT_EQ(mesh.facesCount(), c.quads + c.triangles);
        std::size_t quads = 0;
        std::size_t triangles = 0;
        for (std::size_t f = 0; f < mesh.facesCount(); ++f)
            (mesh.faceSize(f) == 4 ? quads : triangles) += 1;
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(triangles, c.triangles);
    }
}

// Every face lies flat, winds counter-clockwise seen from the side its normals point to, and keeps that
// orientation in UV space; every index names a point; normals have unit length.
TEST(Primitives, FacesWindOutwardsInSpaceAndInUvSpace)
{
    for (const PrimitiveCase& c : primitiveCases()) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = c.build();
        // Collects the length of every stored normal first, then checks each against 1.
        for (float length : [&] {
                 std::vector<float> lengths;
                 for (auto n = mesh.nBegin(); n != mesh.nEnd(); ++n)
                     lengths.push_back(glm::length(*n));
                 return lengths;
             }())
            EXPECT_NEAR(length, 1.0f, 1e-6f);

        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            const auto face = mesh.face(f);
            // Every index is asserted to name a point before point() and uv() use it.
            for (std::uint32_t p : face)
                ASSERT_LT(p, mesh.pointsCount()) << "face " << f;
            // Newell's normal of the polygon and its signed area in UV space.
            glm::vec3 area(0.0f);
            float uvArea = 0.0f;
            glm::vec3 stored(0.0f);
            for (std::size_t c0 = 0; c0 < face.size(); ++c0) {
                const std::size_t c1 = (c0 + 1) % face.size();
                // Summing the cross products of consecutive corners gives twice the vector area.
                // It points to the side from which the polygon winds counter-clockwise.
                area += glm::cross(mesh.point(face[c0]), mesh.point(face[c1]));
                const glm::vec2 a = mesh.uv(f, c0);
                const glm::vec2 b = mesh.uv(f, c1);
                // Shoelace sum: twice the signed UV area, positive for counter-clockwise.
                uvArea += a.x * b.y - a.y * b.x;
                stored += mesh.normal(f, c0);
            }
            // Both directions are normalized; a dot above 0.5 keeps them within 60 degrees.
            EXPECT_GT(glm::dot(glm::normalize(area), glm::normalize(stored)), 0.5f) << "face " << f;
            EXPECT_GT(uvArea, 0.0f) << "face " << f;
        }
    }
}

TEST(Primitives, PointsLieOnTheirSurfaces)
{
    const Mesh sphere = createSphereMesh(9, 6, 2.5f);
    // Every sphere point is at the radius 2.5.
    for (auto p = sphere.pBegin(); p != sphere.pEnd(); ++p)
        EXPECT_NEAR(glm::length(*p), 2.5f, 1e-5f);

    const Mesh cylinder = createCylinderMesh(7, 3, 0.3f, 5.0f);
    for (std::size_t i = 0; i < cylinder.pointsCount(); ++i) {
        const glm::vec3 p = cylinder.point(i);
        const glm::vec3 n = normalsOf(cylinder)[i];
        EXPECT_TRUE(std::abs(p.y) <= 2.5f + 1e-6f);
        // Side points have horizontal normals and lie at radius 0.3. Cap points lie at the ends, y
        // = ±2.5 for height 5.
        if (n.y == 0.0f) // the side
            EXPECT_NEAR(std::hypot(p.x, p.z), 0.3f, 1e-6f);
        else // a cap: a centre or a rim point
            EXPECT_EQ(std::abs(p.y), 2.5f);
    }

    const Mesh box = createCubeMesh(2, 3, 4, 1.0f, 2.0f, 3.0f);
    const glm::vec3 half(0.5f, 1.0f, 1.5f);
    for (std::size_t i = 0; i < box.pointsCount(); ++i) {
        const glm::vec3 p = box.point(i);
        const glm::vec3 n = normalsOf(box)[i];
        // On the side plane its normal names, inside the box on the two other axes.
        EXPECT_NEAR(glm::dot(p, n), glm::dot(half, glm::abs(n)), 1e-6f);
        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(p), half + 1e-6f)));
    }
}

TEST(Primitives, BuildingTwiceGivesTheSameBits)
{
    for (const PrimitiveCase& c : primitiveCases()) {
        SCOPED_TRACE(c.name);
        // sameMesh compares bits, so even NaN payloads or a zero's sign must repeat from build to
        // build.
        EXPECT_TRUE(testing::sameMesh(c.build(), c.build()));
    }
    const auto sameAsMesh = [](const Geo& geo, const Mesh& mesh) {
        // Each Geo variant must wrap exactly one mesh, identical to the one the Mesh variant
        // builds.
        return geo.meshesCount() == 1 && testing::sameMesh(geo.mesh(0), mesh);
    };
    EXPECT_TRUE(sameAsMesh(createPlaneGeo(3, 2, 1.0f, 2.0f), createPlaneMesh(3, 2, 1.0f, 2.0f)));
    EXPECT_TRUE(sameAsMesh(createCylinderGeo(5, 2, 1.0f, 2.0f), createCylinderMesh(5, 2, 1.0f, 2.0f)));
    EXPECT_TRUE(sameAsMesh(createSphereGeo(6, 4, 3.0f), createSphereMesh(6, 4, 3.0f)));
    EXPECT_TRUE(sameAsMesh(createCubeGeo(1, 2, 3, 4.0f, 5.0f, 6.0f), createCubeMesh(1, 2, 3, 4.0f, 5.0f, 6.0f)));
}

// Below the expected minimums the primitives still only refer to points they made.
TEST(Primitives, DegenerateSegmentCountsMakeNoDanglingIndices)
{
    // Segment counts below what the shapes need, which still must not produce out-of-range
    // indices.
    const std::vector<std::pair<std::string, Mesh>> meshes{
        {"plane 0x0", createPlaneMesh(0, 0, 1.0f, 1.0f)},
        {"cylinder 0x0", createCylinderMesh(0, 0, 1.0f, 1.0f)},
        {"sphere 4x1", createSphereMesh(4, 1, 1.0f)},
        {"sphere 3x2", createSphereMesh(3, 2, 1.0f)},
        {"sphere 4x0", createSphereMesh(4, 0, 1.0f)},
        {"sphere 0x3", createSphereMesh(0, 3, 1.0f)},
        {"box 0x0x0", createCubeMesh(0, 0, 0, 1.0f, 1.0f, 1.0f)},
    };
    for (const auto& [name, mesh] : meshes) {
        SCOPED_TRACE(name);
        // Only a range check is made; the face and point counts are not fixed except for the two
        // spheres below.
        for (std::size_t f = 0; f < mesh.facesCount(); ++f)
            for (std::uint32_t p : mesh.face(f))
                EXPECT_LT(p, mesh.pointsCount());
    }
    // One segment from pole to pole: the two poles and no ring to span faces over.
    EXPECT_EQ(meshes[2].second.pointsCount(), 2u);
    // Both poles exist, but with no ring there is nothing to span a face over.
    EXPECT_EQ(meshes[2].second.facesCount(), 0u);
    // Two: one ring and the triangles to the poles.
    EXPECT_EQ(meshes[3].second.pointsCount(), 6u);
    // Two poles plus (3 + 1) ring points give 6, and 3 meridians × 2 triangles give 6 faces with
    // no quads.
    EXPECT_EQ(meshes[3].second.facesCount(), 6u);
}

} // namespace
} // namespace wn::geo

// Segment counts come from outside (damaged projects, C hosts): absurd ones are refused at once
// instead of looping until memory runs out, while large real ones still build.
TEST(Primitives, SegmentCountsBeyondTheIndexableRangeAreRefused)
{
    // The largest 64-bit value, which no point count can reach.
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(wn::geo::createPlaneGeo(huge, 1, 1.0f, 1.0f), std::invalid_argument);
    // (2^16 + 1)^2 = 2^32 + 2^17 + 1 points is more than 32-bit indices can address, so this must
    // throw even though each count alone is modest.
    EXPECT_THROW(wn::geo::createPlaneGeo(1u << 16, 1u << 16, 1.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(wn::geo::createSphereGeo(3, huge, 1.0f), std::invalid_argument);
    // One less than the maximum, so the check does not rest on that single value.
    EXPECT_THROW(wn::geo::createCylinderGeo(huge - 1, 2, 1.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(wn::geo::createCubeGeo(1, 1, huge, 1.0f, 1.0f, 1.0f), std::invalid_argument);
    // 1000 × 2000 points, well inside the indexable range, still builds.
    EXPECT_EQ(wn::geo::createPlaneGeo(999, 1999, 1.0f, 1.0f).pointsCount(), 1000u * 2000u);
}
