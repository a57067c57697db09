// View cells on the icosphere and the distance bands of the visibility data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "edges/detail/Mesh.h"
#include "support/EdgeMeshes.h"

namespace edges::detail::precalc {
namespace {

// Whether the ray along d passes through the spherical triangle (a, b, c) with outward winding.
bool inSphericalTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d)
{
    // The negative tolerance lets a direction that lies exactly on a cell's edge or corner still
    // count as inside, despite rounding in the cross products. Each dot product tells which side
    // of the great-circle plane through two corners the direction lies on, and outward winding
    // makes all three non-negative inside.
    const float eps = -1e-5f;
    return glm::dot(glm::cross(a, b), d) >= eps && glm::dot(glm::cross(b, c), d) >= eps &&
        glm::dot(glm::cross(c, a), d) >= eps;
}

// The faces are sorted, so a leaf's index in the face list differs from its tree order. The test
// therefore compares the triangle that is found, not its index.
TEST(IcosphereCells, CentreOfEveryLeafFindsThatLeaf)
{
    const Icosphere sphere = testing::octahedronSphere();
    std::vector<IcosphereNode const*> leaves;
    testing::collectLeaves(*sphere.root, leaves);
    // Eight octahedron triangles, each split into four, give 8 × 4 = 32 leaves.
    ASSERT_EQ(leaves.size(), 32u);
    for (IcosphereNode const* leaf : leaves) {
        const glm::vec3 centre = sphere.vertices[leaf->triangle[0]] + sphere.vertices[leaf->triangle[1]] +
            sphere.vertices[leaf->triangle[2]];
        // The sum of the three corners points into the cell's interior and is not normalised.
        // Scaling it by 7 checks that findFace depends only on the direction.
        const std::size_t cell = findFace(sphere, 7.0f * centre); // any length
        ASSERT_LT(cell, sphere.faces.size());
        EXPECT_EQ(sphere.faces[cell], leaf->triangle);
    }
}

TEST(IcosphereCells, AnyDirectionLandsInACellThatContainsIt)
{
    const Icosphere sphere = testing::octahedronSphere();
    // The fixed seed makes the 500 directions repeatable. Normalising three independent normal
    // samples spreads the directions evenly over the sphere.
    std::mt19937 engine(7);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 500; ++i) {
        const glm::vec3 direction = glm::normalize(glm::vec3(normal(engine), normal(engine), normal(engine)));
        const std::size_t cell = findFace(sphere, direction);
        ASSERT_LT(cell, sphere.faces.size());
        const auto& t = sphere.faces[cell];
        // On failure the direction is printed, so the case can be reproduced.
        EXPECT_TRUE(inSphericalTriangle(sphere.vertices[t[0]], sphere.vertices[t[1]], sphere.vertices[t[2]], direction))
            << direction.x << " " << direction.y << " " << direction.z;
    }
    // Corners and edges between cells belong to one of the cells that touch them.
    for (glm::vec3 direction : {glm::vec3(0, 0, 1), glm::vec3(1, 1, 0), glm::vec3(-1, 0, -1)}) {
        // (0, 0, 1) is an octahedron corner, while (1, 1, 0) and (-1, 0, -1) lie on the midpoint
        // vertices between two corners. findFace gets them unnormalised; only the containment
        // check normalises them.
        const std::size_t cell = findFace(sphere, direction);
        ASSERT_LT(cell, sphere.faces.size());
        const auto& t = sphere.faces[cell];
        EXPECT_TRUE(inSphericalTriangle(sphere.vertices[t[0]], sphere.vertices[t[1]], sphere.vertices[t[2]],
                                        glm::normalize(direction)));
    }
}

TEST(IcosphereCells, DirectionOutsideEveryCellFindsNone)
{
    // Only the four upper triangles are built, so this sphere has 16 cells, and any direction with
    // z < 0 lies outside all of them.
    const Icosphere half = testing::octahedronSphere(true);
    EXPECT_LT(findFace(half, {0.1f, 0.2f, 1.0f}), half.faces.size());
    // "No cell" is reported as faces.size(), one past the last valid index. The zero vector on the
    // next line also finds no cell.
    EXPECT_EQ(findFace(half, {0.1f, 0.2f, -1.0f}), half.faces.size());
    EXPECT_EQ(findFace(half, {0.0f, 0.0f, 0.0f}), half.faces.size());
    // An empty Icosphere has no faces, so 0 is that same past-the-end value.
    EXPECT_EQ(findFace(Icosphere{}, {0.0f, 0.0f, 1.0f}), 0u);
}

TEST(IcosphereCells, CameraCellIsSeenFromTheCentredFrame)
{
    Centering centering;
    // The centring shifts model coordinates by (0, 4, 0) before the view direction is taken.
    centering.centeringMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 4.0f, 0.0f));
    const Icosphere sphere = testing::octahedronSphere();
    // The camera of this model-view matrix sits at (0, 0, 3) in model coordinates, (0, 4, 3) centred.
    const glm::mat4 modelView = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -3.0f));
    // The centred camera (0, 4, 3) has length 5, so its direction is (0, 0.8, 0.6). The second
    // check shows the uncentred direction (0, 0, 1) would land in another cell.
    EXPECT_EQ(centering.calcIcosphereFaceIdx(sphere, modelView), findFace(sphere, {0.0f, 0.8f, 0.6f}));
    EXPECT_NE(centering.calcIcosphereFaceIdx(sphere, modelView), findFace(sphere, {0.0f, 0.0f, 1.0f}));
}

// Composition over the octahedron sphere for a mesh of one face, with `bands` checkers whose lists
// tell them apart.
FaceTypeCheckerComposition bandedComposition(std::size_t bands)
{
    FaceTypeCheckerComposition composition;
    // Each checker gets one entry per cell. The face type 0x10 + band and the single edge index
    // band show which checker was chosen.
    composition.size = 2.0f; // distances in units of 1
    composition.icosphere = testing::octahedronSphere();
    const std::size_t cells = composition.icosphere.faces.size();
    for (std::size_t band = 0; band < bands; ++band) {
        FaceTypeChecker checker;
        checker.faceTypes.assign(cells, {std::uint8_t(0x10 + band)});
        checker.facesToTest.assign(cells, {});
        checker.pointsToProject.assign(cells, {});
        checker.edgesToVisit.assign(cells, {std::uint32_t(band)});
        composition.checkers.push_back(checker);
    }
    // The fallback lists each hold the mesh's one face, point and edge, index 0.
    composition.allFaces = {0};
    composition.allPoints = {0};
    composition.allEdges = {0};
    return composition;
}

glm::mat4 cameraAtDistance(float distance)
{
    // Moving the model by -distance along z puts the camera at (0, 0, distance) in model
    // coordinates, so every case looks from the direction (0, 0, 1).
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -distance));
}

TEST(DistanceBands, ChooseTheCheckerOfTheCameraDistance)
{
    const FaceTypeCheckerComposition composition = bandedComposition(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float distance;
        int band; // -1: every list, face types 0
    };
    // The table walks across each band boundary, 1 → band 0, 1.75 → band 1, 2.75 → band 2, 5.75 →
    // band 3, 10000 → band 4, with the last value below and the first value at or above each edge.
    const Case cases[] = {
        {0.5f, -1}, {0.999f, -1}, {1.0f, 0},    {1.7f, 0},     {1.75f, 1}, {2.7f, 1}, {2.75f, 2},
        {5.7f, 2},  {5.75f, 3},   {9999.0f, 3}, {10000.0f, 4}, {1e7f, 4},  {nan, -1}}; // a camera that is not a number has no direction: every list
    for (Case const& c : cases) {
        // 0xAB is neither 0 nor any band's type, so any write to the face types shows.
        std::vector<std::uint8_t> faceTypes(1, 0xAB);
        const VisitLists lists = composition.loadTypeMasksAndGetIndices(cameraAtDistance(c.distance), faceTypes);
        // Every case shares one camera direction, so one cell serves all rows.
        const std::size_t cell = findFace(composition.icosphere, {0.0f, 0.0f, 1.0f});
        if (c.band < 0) {
            // The lists are compared by address: they must point into the composition itself,
            // either its fallback lists or the chosen checker's entry for the cell.
            EXPECT_EQ(lists.edgesToVisit, &composition.allEdges) << c.distance;
            EXPECT_EQ(lists.facesToTest, &composition.allFaces) << c.distance;
            EXPECT_EQ(lists.pointsToProject, &composition.allPoints) << c.distance;
            // On the fallback path the face types are reset to 0, not left at 0xAB.
            EXPECT_EQ(faceTypes[0], 0) << c.distance;
        } else {
            const FaceTypeChecker& checker = composition.checkers[std::size_t(c.band)];
            EXPECT_EQ(lists.edgesToVisit, &checker.edgesToVisit[cell]) << c.distance;
            EXPECT_EQ(lists.facesToTest, &checker.facesToTest[cell]) << c.distance;
            EXPECT_EQ(lists.pointsToProject, &checker.pointsToProject[cell]) << c.distance;
            EXPECT_EQ(faceTypes[0], 0x10 + c.band) << c.distance;
        }
    }
}

TEST(DistanceBands, MissingBandsAndCellsFallBackSafely)
{
    // Fewer bands than distances: the farthest band there is.
    const FaceTypeCheckerComposition twoBands = bandedComposition(2);
    std::vector<std::uint8_t> faceTypes(1);
    // Distance 6 would fall in band 3, but only two bands exist. The last one, index 1, is used,
    // and its edge list {1} shows this.
    EXPECT_EQ(*twoBands.loadTypeMasksAndGetIndices(cameraAtDistance(6.0f), faceTypes).edgesToVisit,
              std::vector<std::uint32_t>{1});

    // No bands at all, or a camera direction in no cell: every list.
    const FaceTypeCheckerComposition none = bandedComposition(0);
    // With no checkers at all, every distance falls back to the full lists.
    EXPECT_EQ(none.loadTypeMasksAndGetIndices(cameraAtDistance(6.0f), faceTypes).edgesToVisit, &none.allEdges);

    FaceTypeCheckerComposition half = bandedComposition(4);
    // The checkers still hold 32 cells each, but the half sphere can place no direction below z =
    // 0.
    half.icosphere = testing::octahedronSphere(true);
    faceTypes[0] = 0xAB;
    // Translating the model by +3 in z puts the camera at z = -3, so its direction (0, 0, -1) lies
    // in no cell.
    const glm::mat4 below = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 3.0f)); // camera at z = -3
    EXPECT_EQ(half.loadTypeMasksAndGetIndices(below, faceTypes).edgesToVisit, &half.allEdges);
    // As with every fallback, the face type is reset to 0.
    EXPECT_EQ(faceTypes[0], 0);
}

} // namespace
} // namespace edges::detail::precalc
