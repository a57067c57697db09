// Geometries: cumulative counts, flat indices, flat iteration across meshes and scaling.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "GeoTestSupport.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"

namespace wn::geo {
namespace {

using testing::normalsOf;
using testing::pointsOf;
using testing::sameBits;
using testing::uvsOf;

// A mesh of `points` points tagged with `tag` and one face per entry of `faceSizes`, each running over
// consecutive points; with per-point normals and UVs.
Mesh taggedMesh(float tag, std::size_t points, const std::vector<std::size_t>& faceSizes)
{
    MeshBuilder builder;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    for (std::size_t i = 0; i < points; ++i) {
        builder.addPoint({tag, static_cast<float>(i), 0.0f});
        normals.emplace_back(0.0f, 0.0f, tag);
        uvs.emplace_back(tag, static_cast<float>(i));
    }
    for (std::size_t size : faceSizes) {
        std::vector<std::uint32_t> face;
        for (std::size_t c = 0; c < size; ++c)
            face.push_back(static_cast<std::uint32_t>(c % points));
        builder.addFace(face.begin(), face.end());
    }
    // Normals and UVs are set per point after all points exist, and they hold the tag so each
    // mesh's values can be told apart.
    builder.setNormalsAttribute(AttributeType::POINT_BASED, normals);
    builder.setUvsAttribute(AttributeType::POINT_BASED, uvs);
    return builder.mesh();
}

Mesh meshA()
{
    return taggedMesh(1.0f, 3, {3});
}

Mesh meshB()
{
    return taggedMesh(2.0f, 4, {3, 4});
}

Geo geoOf(const std::vector<Mesh>& meshes)
{
    Geo geo;
    for (const Mesh& mesh : meshes)
        geo.addMesh(mesh);
    return geo;
}

struct Layout {
    std::string name;
    std::vector<Mesh> meshes;
};

// Meshes A (3 points, 1 face) and B (4 points, 2 faces) with empty meshes around them, which shift no
// flat index.
std::vector<Layout> layoutsWithEmptyMeshes()
{
    // A default mesh has no points, faces, normals or UVs.
    const Mesh empty;
    return {
        {"A B", {meshA(), meshB()}},
        {"empty A B", {empty, meshA(), meshB()}},
        {"A empty B", {meshA(), empty, meshB()}},
        {"A B empty", {meshA(), meshB(), empty}},
        {"empty A empty empty B empty", {empty, meshA(), empty, empty, meshB(), empty}},
    };
}

// Also meshes that are empty for one flat range only: points without faces, faces without points.
std::vector<Layout> layoutsWithPartlyEmptyMeshes()
{
    std::vector<Layout> layouts = layoutsWithEmptyMeshes();
    MeshBuilder facesOnly;
    // Null begin and end pointers add a face with no corners, so this mesh has two faces and no
    // points.
    facesOnly.addFace(static_cast<const std::uint32_t*>(nullptr), static_cast<const std::uint32_t*>(nullptr));
    facesOnly.addFace(static_cast<const std::uint32_t*>(nullptr), static_cast<const std::uint32_t*>(nullptr));
    // Tag 9 with no faces gives a mesh of 2 points and no faces.
    layouts.push_back({"A pointsOnly B", {meshA(), taggedMesh(9.0f, 2, {}), meshB()}});
    layouts.push_back({"facesOnly A facesOnly B", {facesOnly.mesh(), meshA(), facesOnly.mesh(), meshB()}});
    return layouts;
}

TEST(Geo, NewGeometryIsEmpty)
{
    const Geo geo;
    EXPECT_EQ(geo.meshesCount(), 0u);
    EXPECT_EQ(geo.pointsCount(), 0u);
    EXPECT_EQ(geo.facesCount(), 0u);
    // The cumulative counts before mesh 0 are zero even when the geometry has no meshes.
    EXPECT_EQ(geo.cumulativePointsCount(0), 0u);
    EXPECT_EQ(geo.cumulativeFacesCount(0), 0u);
    EXPECT_TRUE(geo.pBegin() == geo.pEnd());
    EXPECT_TRUE(geo.fBegin() == geo.fEnd());
    EXPECT_TRUE(geo.mBegin() == geo.mEnd());
    EXPECT_TRUE(geo.geoVertices().empty());

    // The trailing mesh that ends every geometry.
    EXPECT_EQ(geo.mesh(0).pointsCount(), 0u);
    EXPECT_EQ(geo.mesh(0).facesCount(), 0u);
    EXPECT_EQ(geo.mesh(0).normalsAttribute(), AttributeType::NONE);
    EXPECT_EQ(geo.mesh(0).uvsAttribute(), AttributeType::NONE);
}

TEST(Geo, CountsAndFlatIndicesOfTwoMeshes)
{
    const Geo geo = geoOf({meshA(), meshB()});

    EXPECT_EQ(geo.meshesCount(), 2u);
    EXPECT_EQ(geo.pointsCount(), 7u);
    EXPECT_EQ(geo.facesCount(), 3u);
    // A flat point index is the number of points in earlier meshes plus the local index: 3 from A
    // plus 0.
    EXPECT_EQ(geo.flatPointIdx(1, 0), 3u);
    EXPECT_EQ(geo.cumulativePointsCount(1), 3u);
    EXPECT_EQ(geo.cumulativeFacesCount(1), 1u);
    // cumulativePointsCount(n) counts the points in meshes before n, so the index equal to
    // meshesCount gives the total, 3 + 4.
    EXPECT_EQ(geo.cumulativePointsCount(2), 7u);
    EXPECT_EQ(geo.cumulativeFacesCount(2), 3u);
    // Flat point 5 is B's local point 2 (5 - 3), and point returns a reference into that mesh.
    EXPECT_EQ(&geo.point(5), &geo.mesh(1).point(2));
    EXPECT_EQ(geo.mEnd() - geo.mBegin(), 2);
}

TEST(Geo, EmptyMeshesShiftNoFlatIndex)
{
    const std::vector<glm::vec3> expected{{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}};
    for (const Layout& layout : layoutsWithEmptyMeshes()) {
        SCOPED_TRACE(layout.name);
        const Geo geo = geoOf(layout.meshes);
        EXPECT_EQ(geo.meshesCount(), layout.meshes.size());
        EXPECT_EQ(geo.pointsCount(), 7u);
        EXPECT_EQ(geo.facesCount(), 3u);
        EXPECT_EQ(geo.geoVertices(), expected);

        std::vector<glm::vec3> flat;
        // Points are walked in flat order, and empty meshes yield nothing.
        for (auto it = geo.pBegin(); it != geo.pEnd(); ++it) {
            // The iterator's mesh turns a mesh-local index into the flat one.
            const std::size_t local = static_cast<std::size_t>(it.inner() - it.meshIt()->pBegin());
            EXPECT_EQ(geo.flatPointIdx(it.meshIndex(), local), flat.size());
            flat.push_back(*it);
        }
        EXPECT_EQ(flat, expected);

        // Access by flat index must agree with the order of iteration.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(geo.point(i), expected[i]) << "flat point " << i;
    }
}

// Advancing by n lands where n single steps land, for every n up to the end, and never past the end.
template <class It>
void expectJumpsMatchSteps(It begin, It end, std::size_t total)
{
    // stepped advances one element at a time, while jumped is rebuilt from begin for each n; at
    // every n both must be equal and report the same mesh index.
    It stepped = begin;
    for (std::size_t n = 0; n <= total; ++n) {
        It jumped = begin;
        jumped += static_cast<std::ptrdiff_t>(n);
        EXPECT_TRUE(jumped == stepped) << "n = " << n;
        EXPECT_EQ(jumped.meshIndex(), stepped.meshIndex()) << "n = " << n;
        if (n < total) {
            // The loop stops if stepping reaches end too early, so it never steps past end.
            ASSERT_FALSE(stepped == end) << "ended after " << n << " of " << total;
            ++stepped;
        }
    }
    EXPECT_TRUE(stepped == end);
    It beyond = begin;
    // A jump three past the total must stop at end.
    beyond += static_cast<std::ptrdiff_t>(total + 3);
    EXPECT_TRUE(beyond == end);
}

TEST(GeoFlatIterators, AdvancingByACountCrossesMeshesLikeSingleSteps)
{
    for (const Layout& layout : layoutsWithPartlyEmptyMeshes()) {
        SCOPED_TRACE(layout.name);
        Geo geo = geoOf(layout.meshes);
        const Geo& constGeo = geo;
        const std::size_t points = geo.pointsCount();
        const std::size_t faces = geo.facesCount();
        // Points-only and faces-only meshes are empty in one range but not the other, so each
        // range must skip them separately; both the const and the mutable iterators are checked.
        expectJumpsMatchSteps(constGeo.pBegin(), constGeo.pEnd(), points);
        expectJumpsMatchSteps(geo.pBegin(), geo.pEnd(), points);
        expectJumpsMatchSteps(constGeo.fBegin(), constGeo.fEnd(), faces);
        expectJumpsMatchSteps(constGeo.flatBegin<detail::MeshToFacesVerticesIt>(),
                              constGeo.flatEnd<detail::MeshToFacesVerticesIt>(), faces);
        expectJumpsMatchSteps(geo.flatBegin<detail::MeshToFacesVerticesIt>(),
                              geo.flatEnd<detail::MeshToFacesVerticesIt>(), faces);
        // Every point carries a normal, except the faces-only meshes, which have neither.
        expectJumpsMatchSteps(constGeo.flatBegin<detail::MeshToNormalsIt>(),
                              constGeo.flatEnd<detail::MeshToNormalsIt>(), points);
    }
    for (const Layout& layout : layoutsWithEmptyMeshes()) {
        SCOPED_TRACE(layout.name);
        const Geo geo = geoOf(layout.meshes);
        // Skipping the first mesh's face lands on the first face of B.
        auto it = geo.fBegin();
        // Jumping one face from the start passes any empty meshes and lands on B's first face,
        // recognised by B's 4 points.
        it += 1;
        EXPECT_EQ(it.meshIt()->pointsCount(), 4u);
        EXPECT_EQ(it.inner().face(), 0u);
        EXPECT_EQ(it->data(), it.meshIt()->face(0).data());
    }
}

TEST(GeoFlatIterators, FacesComeInFlatOrderWithTheirMesh)
{
    for (const Layout& layout : layoutsWithEmptyMeshes()) {
        SCOPED_TRACE(layout.name);
        const Geo geo = geoOf(layout.meshes);
        std::vector<std::size_t> sizes;
        for (auto it = geo.fBegin(); it != geo.fEnd(); ++it) {
            const Mesh& mesh = *it.meshIt();
            const std::size_t local = it.inner().face();
            EXPECT_EQ(it->data(), mesh.face(local).data());
            // cumulativeFacesCount of the iterator's mesh plus the local face index gives the
            // running flat face number.
            EXPECT_EQ(geo.cumulativeFacesCount(it.meshIndex()) + local, sizes.size());
            sizes.push_back(it->size());
        }
        // A's triangle comes first, then B's triangle and B's quad.
        EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 4}));
    }
}

TEST(Geo, FaceVerticesByFlatIndex)
{
    for (const Layout& layout : layoutsWithEmptyMeshes()) {
        SCOPED_TRACE(layout.name);
        Geo geo = geoOf(layout.meshes);
        const Geo& constGeo = geo;
        std::size_t flat = 0;
        for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
            for (std::size_t f = 0; f < geo.mesh(m).facesCount(); ++f, ++flat) {
                // faceVertices by flat index must find the owning mesh, checked by address, and
                // match that mesh's own view corner for corner.
                const auto view = constGeo.faceVertices(flat);
                const auto expected = constGeo.mesh(m).faceVertices(f);
                ASSERT_EQ(view.size(), expected.size()) << "flat face " << flat;
                EXPECT_EQ(&view.begin().mesh(), &constGeo.mesh(m));
                EXPECT_EQ(view.begin()->point, expected.begin()->point);
                EXPECT_EQ(view.begin()->normal, expected.begin()->normal);
            }
        }
        EXPECT_EQ(flat, 3u);

        // The mutable view writes into the mesh that holds the face.
        for (const detail::FaceVertex& corner : geo.faceVertices(2))
            corner.point->z = 5.0f;
        // Flat face 2 is B's quad over B's points 0 to 3, which are flat points 3 to 6, so writing
        // z through its corners changes those points and leaves A's point 2 alone.
        EXPECT_EQ(constGeo.point(3 + 3).z, 5.0f);
        EXPECT_EQ(constGeo.point(3).z, 5.0f);
        EXPECT_EQ(constGeo.point(2).z, 0.0f);
    }
}

TEST(Geo, MutableFlatIterationChangesValuesNotCounts)
{
    Geo geo = geoOf({meshA(), Mesh(), meshB()});
    for (auto it = geo.pBegin(); it != geo.pEnd(); ++it)
        it->z = static_cast<float>(geo.flatPointIdx(it.meshIndex(), 0));
    auto normal = geo.flatBegin<detail::MeshToNormalsIt>();
    // After A's three normals, flat normal 4 is B's normal 1; the empty mesh adds none.
    normal += 4;
    *normal = glm::vec3(8.0f);

    EXPECT_EQ(geo.mesh(0).point(2).z, 0.0f);
    EXPECT_EQ(geo.mesh(2).point(0).z, 3.0f);
    EXPECT_EQ(geo.mesh(2).point(3).z, 3.0f);
    EXPECT_EQ(*(geo.mesh(2).nBegin() + 1), glm::vec3(8.0f));
    EXPECT_EQ(geo.pointsCount(), 7u);
    // Mesh 2 starts after A's 3 points because the empty mesh in between adds none.
    EXPECT_EQ(geo.cumulativePointsCount(2), 3u);
}

TEST(Geo, CopiesAreIndependent)
{
    Geo original = geoOf({meshA(), meshB()});
    // Writing to original and adding a mesh to it after the copy must not reach the copy.
    const Geo copy = original;
    *original.pBegin() = glm::vec3(-1.0f);
    original.addMesh(meshA());

    EXPECT_EQ(copy.meshesCount(), 2u);
    EXPECT_EQ(copy.pointsCount(), 7u);
    EXPECT_EQ(copy.point(0), glm::vec3(1, 0, 0));
    EXPECT_EQ(original.meshesCount(), 3u);
    EXPECT_EQ(original.pointsCount(), 10u);
    // The three meshes A, B and A hold 1 + 2 + 1 faces.
    EXPECT_EQ(original.cumulativeFacesCount(3), 4u);
}

TEST(Geo, ScaleMultipliesPointsOnly)
{
    // NaN, negative zero and the smallest denormal are the edge values the scale must carry
    // through.
    const float nan = std::bit_cast<float>(0x7fc01234u);
    const float tiny = std::numeric_limits<float>::denorm_min();
    MeshBuilder builder;
    builder.addPoint({-0.0f, nan, tiny}).addPoint({1.5f, -2.0f, 3.0f});
    builder.setNormalsAttribute(AttributeType::POINT_BASED, {{0.0f, 0.0f, 1.0f}, {nan, -0.0f, 1.0f}});
    builder.setUvsAttribute(AttributeType::POINT_BASED, {{0.25f, 0.5f}, {1.0f, 0.0f}});
    Geo geo;
    geo.addMesh(builder.mesh());
    const Mesh before = geo.mesh(0);

    // A scale of 1 leaves the mesh the same as before.
    geo.applyScale(1.0f);
    EXPECT_TRUE(testing::sameMesh(geo.mesh(0), before));

    geo.applyScale(2.0f);
    EXPECT_EQ(geo.mesh(0).point(1), glm::vec3(3.0f, -4.0f, 6.0f));
    EXPECT_TRUE(std::isnan(geo.mesh(0).point(0).y));
    // The smallest denormal is doubled, not flushed to zero.
    EXPECT_EQ(geo.mesh(0).point(0).z, 2.0f * tiny);
    // Normals, which include a NaN, and UVs are compared bit by bit because NaN never equals
    // itself; scaling leaves them untouched.
    EXPECT_TRUE(sameBits(normalsOf(geo.mesh(0)), normalsOf(before)));
    EXPECT_TRUE(sameBits(uvsOf(geo.mesh(0)), uvsOf(before)));
    EXPECT_EQ(geo.pointsCount(), 2u);
}

} // namespace
} // namespace wn::geo
