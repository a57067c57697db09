// File and geometry utilities: drawing lists, boxes, centring, files written and read back.
#include "corvane/wn.h"

#include "geo/GeoHandles.h"
#include "support/Geometry.h"
#include "support/LastError.h"

#include "wn/geo/MeshBuilder.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using capi_test::geoOf;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::Points;
using capi_test::pointsOf;
using capi_test::takeLastError;

// Folder under the home directory that every file-writing test here uses; create_directories makes
// any missing parents and leaves an existing folder alone, so calling this once per test keeps
// files from earlier tests.
std::filesystem::path testFolder()
{
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "capi-utils";
    std::filesystem::create_directories(folder);
    return folder;
}

// Corners of a 2 x 1 rectangle in the z = 0 plane, listed counter-clockwise as seen from +z, so
// faces built on them in this order face +z.
const wn_vec3 A{0, 0, 0}, B{2, 0, 0}, C{2, 1, 0}, D{0, 1, 0};

TEST(Utils, ATriangleGivesThreeEdgesWithItsNormalAndItself)
{
    // The triangle A, B, (0, 0, 3) lies in the xz plane.
    wn_Geo* triangle = geoOf({A, B, {0, 0, 3}}, {{0, 1, 2}});
    // The line list holds each edge as a pair of endpoints, the last edge closing back to the
    // first point, so three edges give six points; the normals list below repeats the unit face
    // normal once per point: (0, -6, 0) / 6 = (0, -1, 0).
    EXPECT_EQ(pointsOf(wn_utils_getLines(triangle)),
              (Points{{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 3}, {0, 0, 3}, {0, 0, 0}}));
    // (B - A) x (P - A) = (2, 0, 0) x (0, 0, 3) = (0, -6, 0).
    EXPECT_EQ(pointsOf(wn_utils_getNormalsForLines(triangle)), Points(6, {0, -1, 0}));
    // A face that is already a triangle comes back as its three corners in their stored order.
    EXPECT_EQ(pointsOf(wn_utils_getIndependentTriangles(triangle)), (Points{{0, 0, 0}, {2, 0, 0}, {0, 0, 3}}));
    // NO_ERROR here shows that none of the three calls reported a failure through the last error.
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Geo_delete(triangle);
}

TEST(Utils, AQuadGivesFourEdgesAndAFanOfTwoTriangles)
{
    // One four-corner face, not two triangles, so the edge list holds four edges and eight
    // endpoints.
    wn_Geo* quad = geoOf({A, B, C, D}, {{0, 1, 2, 3}});
    EXPECT_EQ(pointsOf(wn_utils_getLines(quad)).size(), 8u);
    // Triangulation fans from the first corner: (0, 1, 2) and then (0, 2, 3), that is A B C
    // followed by A C D.
    EXPECT_EQ(pointsOf(wn_utils_getIndependentTriangles(quad)),
              (Points{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 0}, {2, 1, 0}, {0, 1, 0}}));
    wn_Geo_delete(quad);
}

TEST(Utils, PointNormalsComeFromPointsCornersOrFaces)
{
    // Stored per point: returned as they are.
    wn_Geo* sphere = wn_geo_createSphereGeo(6, 4, 2.0f);
    const Points spherePoints = pointsOf(wn_Geo_geoVertices(sphere));
    const Points sphereNormals = pointsOf(wn_utils_getOrGeneratePointBasedNormals(sphere));
    ASSERT_EQ(sphereNormals.size(), spherePoints.size());
    // On a sphere of radius 2 about the origin each outward unit normal is the point divided by
    // the radius, which is what the stored per-point normals must equal.
    for (size_t i = 0; i < spherePoints.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sphereNormals[i][k], spherePoints[i][k] / 2.0f, 1e-6f);
    wn_Geo_delete(sphere);

    // Stored per corner: the last corner that uses a point decides.
    wn::geo::MeshBuilder builder;
    // Two triangles of a unit square sharing the edge between points 1 and 2, so those two points
    // each have two corners.
    for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)})
        builder.addPoint(p);
    const std::uint32_t first[] = {0, 1, 2};
    const std::uint32_t second[] = {1, 3, 2};
    builder.addFace(std::begin(first), std::end(first));
    builder.addFace(std::begin(second), std::end(second));
    // Corner normals follow corner order: face (0, 1, 2) gets 1, 2, 3 and face (1, 3, 2) gets 4,
    // 5, 6 along x.
    builder.setNormalsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED,
                                {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});
    // The mesh with its corner normals goes into a fresh C handle through the handle's inner geo.
    wn_Geo* corners = wn::c::detail::newHandle<wn_Geo>();
    corners->geo.addMesh(builder.mesh());
    // Point 0 has only corner normal 1; point 1 gets 2, then 4, and keeps 4; point 2 gets 3, then
    // 6, and keeps 6; point 3 has only 5. The lengths come back unchanged, so this path does not
    // normalize.
    EXPECT_EQ(pointsOf(wn_utils_getOrGeneratePointBasedNormals(corners)),
              (Points{{1, 0, 0}, {4, 0, 0}, {6, 0, 0}, {5, 0, 0}}));
    wn_Geo_delete(corners);

    // None stored: face normals, and zero for a point in no face.
    wn_Geo* none = geoOf({A, B, D, {9, 9, 9}}, {{0, 1, 2}});
    EXPECT_EQ(pointsOf(wn_utils_getOrGeneratePointBasedNormals(none)),
              (Points{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
    wn_Geo_delete(none);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(Utils, TheBoxSpansAllPointsAndStartsFromTheLargestFloats)
{
    // No faces are needed, because the box is taken over the points alone.
    wn_Geo* two = geoOf({{1, 2, 3}, {-1, 0, 5}}, {});
    const wn_Bbox box = wn_utils_calculateBbox(two);
    // Componentwise: min(1, -1) = -1, min(2, 0) = 0 and min(3, 5) = 3, then max 1, 2 and 5.
    EXPECT_EQ(std::vector<float>({box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}),
              std::vector<float>({-1, 0, 3, 1, 2, 5}));
    wn_Geo_delete(two);

    // With no points the box keeps its starting values, min at the largest float and max at its
    // negative, so min > max marks an empty box.
    wn_Geo* empty = wn_Geo_new();
    const wn_Bbox none = wn_utils_calculateBbox(empty);
    EXPECT_EQ(none.min.y, 3.4028235e38f);
    EXPECT_EQ(none.max.z, -3.4028235e38f);
    wn_Geo_delete(empty);
}

// d = f hx / px = 1000 x 1 / 500 = 2, and the box's front face at z = 1: a translation by -3.
TEST(Utils, CentringPutsTheBoxFittedInFrontOfTheCamera)
{
    wn_Geo* cube = wn_geo_createCubeGeo(1, 1, 1, 2.0f, 2.0f, 2.0f);
    const wn_mat4x4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const wn_mat4x4 model = wn_utils_centerGeo(cube, wn_math_projMat(1, 1000, 1000, 1, 0.1f, 100), identity);
    // With an identity view the fitted model is a pure translation, read from column 3, while
    // column 0 keeps scale 1, so the box is moved and not resized.
    EXPECT_EQ(std::vector<float>({model.cols[3].x, model.cols[3].y, model.cols[3].z}), std::vector<float>({0, 0, -3}));
    EXPECT_EQ(model.cols[0].x, 1.0f);
    wn_Geo_delete(cube);
}

TEST(Utils, AMissingModelFileIsAnAbsentGeometryWithTheImportersText)
{
    // The file is never written, so the load must fail; the importer's message becomes the error
    // text, so only its presence is checked.
    const std::string missing = (testFolder() / "missing.fbx").string();
    EXPECT_EQ(wn_utils_loadGeo(missing.c_str()), nullptr);
    const LastError error = takeLastError();
    EXPECT_EQ(error.first, wn_ErrorType_AbsentGeo);
    EXPECT_FALSE(error.second.empty());
    // The earlier error was already taken, so the check below sees only the null-path error, of
    // type 1 with a fixed text.
    EXPECT_EQ(wn_utils_loadGeo(nullptr), nullptr);
    EXPECT_EQ(takeLastError(), LastError(1, "The argument 'path' must not be null."));
}

TEST(Utils, AnimatedFbxReimportsWithOneKeyPerFrame)
{
    wn_Geo* quad = geoOf({A, B, C, D}, {{0, 1, 2, 3}});
    wn_vector_wn_frame_t* frames = wn_vector_wn_frame_t_new();
    wn_vector_wn_mat4x4* matrices = wn_vector_wn_mat4x4_new();
    // Three keyframes at frames 10, 15 and 20, each a pure translation (i, 2, -3) with zero Euler
    // angles.
    for (int i = 0; i < 3; ++i) {
        wn_vector_wn_frame_t_pushBack(frames, 10 + 5 * i);
        wn_vector_wn_mat4x4_pushBack(matrices, wn_math_fromEulerZYXAndTranslation({0, 0, 0}, {float(i), 2, -3}));
    }
    const std::string animated = (testFolder() / "animated.fbx").string();
    // The writer returns 1 on success and 0 on refusal.
    EXPECT_EQ(wn_utils_writeGeoAsFbxWithAnimations(quad, frames, matrices, animated.c_str()), 1);

    Assimp::Importer importer;
    // Flags 0 ask Assimp for no post-processing steps on import.
    const aiScene* scene = importer.ReadFile(animated, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    // One animation with one channel, for the single animated node, holding one position key per
    // frame.
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    ASSERT_EQ(channel.mNumPositionKeys, 3u);
    for (unsigned i = 0; i < 3; ++i) {
        // Key time in seconds is mTime / mTicksPerSecond; the expected frame / 24 means frames are
        // written at 24 per second, so frame 10 lands at 0.4167 s.
        EXPECT_NEAR(channel.mPositionKeys[i].mTime / animation.mTicksPerSecond, (10 + 5 * i) / 24.0, 1e-9);
        EXPECT_NEAR(channel.mPositionKeys[i].mValue.x, float(i), 1e-6f);
        EXPECT_NEAR(channel.mPositionKeys[i].mValue.z, -3.0f, 1e-6f);
    }

    wn_vector_wn_frame_t* noFrames = wn_vector_wn_frame_t_new();
    const std::string still = (testFolder() / "still.fbx").string();
    // An empty frame list with the same three matrices still writes a readable file, but with no
    // animation in it.
    EXPECT_EQ(wn_utils_writeGeoAsFbxWithAnimations(quad, noFrames, matrices, still.c_str()), 1);
    Assimp::Importer stillImporter;
    const aiScene* stillScene = stillImporter.ReadFile(still, 0);
    ASSERT_NE(stillScene, nullptr);
    EXPECT_EQ(stillScene->mNumAnimations, 0u);

    // More frames than matrices: refused by the writer, nothing read beyond the list.
    wn_vector_wn_frame_t_pushBack(frames, 40);
    // The refusal shows only in the 0 result, because the last error stays NO_ERROR below.
    EXPECT_EQ(wn_utils_writeGeoAsFbxWithAnimations(quad, frames, matrices, animated.c_str()), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_vector_wn_frame_t_delete(noFrames);
    wn_vector_wn_frame_t_delete(frames);
    wn_vector_wn_mat4x4_delete(matrices);
    wn_Geo_delete(quad);
}

TEST(Utils, WrittenFilesLoadBackWithTheirPoints)
{
    wn_Geo* quad = geoOf({A, B, C, D}, {{0, 1, 2, 3}});
    // The same quad is written in both formats, with the writer picked by extension, and each file
    // is loaded back.
    for (const char* name : {"quad.fbx", "quad.obj"}) {
        const std::string path = (testFolder() / name).string();
        const bool obj = std::string(name).ends_with(".obj");
        EXPECT_EQ(obj ? wn_utils_writeGeoAsObj(quad, path.c_str()) : wn_utils_writeGeoAsFbx(quad, path.c_str()), 1);
        wn_Geo* loaded = wn_utils_loadGeo(path.c_str());
        ASSERT_NE(loaded, nullptr) << name << ": " << wn_getLastErrorMessage();
        // The four-corner face survives both round trips as one face rather than two triangles.
        EXPECT_EQ(wn_Geo_facesCount(loaded), 1u) << name;
        const wn_Bbox box = wn_utils_calculateBbox(loaded);
        // The rectangle's xy extent, 0..2 by 0..1, must survive both formats.
        EXPECT_EQ(std::vector<float>({box.min.x, box.min.y, box.max.x, box.max.y}), std::vector<float>({0, 0, 2, 1}))
            << name;
        wn_Geo_delete(loaded);
    }
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Geo_delete(quad);
}

TEST(Utils, FoldersAreTestedAndCreatedWithTheirParents)
{
    const auto base = testFolder() / "folders";
    // Starting from no folder at all means leftovers from an earlier run cannot make the first
    // check pass.
    std::filesystem::remove_all(base);
    const std::string nested = (base / "a" / "b").string();
    EXPECT_EQ(wn_utils_fileExists(nested.c_str()), 0);
    // Creating two levels at once returns 1 and makes the missing parent too.
    EXPECT_EQ(wn_utils_createDirectory(nested.c_str()), 1);
    EXPECT_EQ(wn_utils_fileExists(nested.c_str()), 1);
    // A second call on an existing folder returns 0 and, as the NO_ERROR check shows, reports no
    // error.
    EXPECT_EQ(wn_utils_createDirectory(nested.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // A null path gives -1, distinct from the 0 of a missing path, together with an error of type
    // 1.
    EXPECT_EQ(wn_utils_fileExists(nullptr), -1);
    EXPECT_EQ(takeLastError().first, 1);
}

} // namespace
