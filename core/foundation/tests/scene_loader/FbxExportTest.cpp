/*
 * Tests the export of a wn::geo::Geo to FBX at two levels. buildExportScene turns geometry and
 * optional animation keys into an assimp scene, which is checked field by field. writeGeoAsFbx
 * writes a file that is read back through rrg::SceneLoader, wn::utils::loadGeo and
 * fbx::decodeBinary. Faces are compared as sorted lists of corner positions, because importing may
 * renumber points.
 */
#include "fbx/Binary.h"
#include "rrg/SceneLoader.h"
#include "rrg/SceneParsing.h"
#include "scene_loader/ExportScene.h"
#include "wn/Exceptions.h"
#include "wn/utils/GeoFiles.h"

#include "TestFolder.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/Primitives.h"

#include <assimp/scene.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>

namespace {

using wn::geo::AttributeType;
using wn::geo::MeshBuilder;

// Every file these tests write lives in the "fbx-export" test folder.
std::filesystem::path fbxPath(const std::string& name)
{
    return scene_loader::testing::testFolder("fbx-export") / name;
}

// A quad with per-corner normals and UVs, and a triangle with per-point normals and no UVs.
wn::geo::Geo exportedGeo()
{
    wn::geo::Geo geo;
    MeshBuilder quad;
    for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(2, 0, 0), glm::vec3(2, 1, 0), glm::vec3(0, 1, 0)})
        quad.addPoint(p);
    const std::uint32_t corners[] = {0, 1, 2, 3};
    // One four-cornered face; its normals and UVs are then given per corner, four values in corner
    // order.
    quad.addFace(std::begin(corners), std::end(corners));
    quad.setNormalsAttribute(AttributeType::FACE_VERTEX_BASED, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    quad.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    geo.addMesh(quad.mesh());
    MeshBuilder triangle;
    for (const glm::vec3 p : {glm::vec3(0, 0, 3), glm::vec3(1, 0, 3), glm::vec3(0.5f, -2, 3.25f)})
        triangle.addPoint(p);
    const std::uint32_t tri[] = {0, 1, 2};
    triangle.addFace(std::begin(tri), std::end(tri));
    // Per-point normals, one for each of the three points, unlike the quad's per-corner ones.
    triangle.setNormalsAttribute(AttributeType::POINT_BASED, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
    geo.addMesh(triangle.mesh());
    return geo;
}

TEST(ExportScene, HoldsEveryMeshUnderOneNodeWithOneMaterial)
{
    // No animation is passed, so the scene must have none.
    const auto scene = scene_loader::detail::buildExportScene(exportedGeo(), std::nullopt);
    ASSERT_NE(scene->mRootNode, nullptr);
    // The root is unnamed and untransformed; all meshes hang from its single child.
    EXPECT_STREQ(scene->mRootNode->mName.C_Str(), "");
    EXPECT_TRUE(scene->mRootNode->mTransformation.IsIdentity());
    ASSERT_EQ(scene->mRootNode->mNumChildren, 1u);
    const aiNode& node = *scene->mRootNode->mChildren[0];
    EXPECT_STREQ(node.mName.C_Str(), "ExportedGeometry");
    EXPECT_TRUE(node.mTransformation.IsIdentity());
    ASSERT_EQ(node.mNumMeshes, 2u);
    EXPECT_EQ(node.mMeshes[0], 0u);
    EXPECT_EQ(node.mMeshes[1], 1u);
    EXPECT_EQ(scene->mNumMaterials, 1u);
    EXPECT_EQ(scene->mNumAnimations, 0u);

    ASSERT_EQ(scene->mNumMeshes, 2u);
    const aiMesh& quad = *scene->mMeshes[0];
    EXPECT_EQ(quad.mPrimitiveTypes, 15u);
    EXPECT_EQ(quad.mMaterialIndex, 0u);
    ASSERT_EQ(quad.mNumFaces, 1u);
    EXPECT_EQ(quad.mFaces[0].mNumIndices, 4u);
    ASSERT_TRUE(quad.HasNormals());
    EXPECT_EQ(quad.mNormals[2], aiVector3D(0, 0, 1));
    ASSERT_TRUE(quad.HasTextureCoords(0));
    EXPECT_EQ(quad.mNumUVComponents[0], 2u);
    // UVs are stored as 3D vectors with z 0 and two used components; index 2 is the quad's third
    // corner, UV (1, 1).
    EXPECT_EQ(quad.mTextureCoords[0][2], aiVector3D(1, 1, 0));
    const aiMesh& triangle = *scene->mMeshes[1];
    EXPECT_EQ(triangle.mNormals[2], aiVector3D(0, 0, -1));
    // The triangle had no UV attribute, so its mesh has no texture coordinate set.
    EXPECT_FALSE(triangle.HasTextureCoords(0));
    EXPECT_EQ(triangle.mVertices[2], aiVector3D(0.5f, -2, 3.25f));
}

// A per-point list shorter than the points is padded with zeros instead of being read past its end.
TEST(ExportScene, ShortPerPointAttributesArePaddedWithZeros)
{
    MeshBuilder builder;
    for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)})
        builder.addPoint(p);
    const std::uint32_t corners[] = {0, 1, 3, 2};
    builder.addFace(std::begin(corners), std::end(corners));
    // One normal and two UVs for four points.
    builder.setNormalsAttribute(AttributeType::POINT_BASED, {{0, 0, 1}});
    builder.setUvsAttribute(AttributeType::POINT_BASED, {{0.25f, 0.5f}, {0.75f, 0.5f}});
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());

    const auto scene = scene_loader::detail::buildExportScene(geo, std::nullopt);
    const aiMesh& mesh = *scene->mMeshes[0];
    ASSERT_TRUE(mesh.HasNormals());
    ASSERT_TRUE(mesh.HasTextureCoords(0));
    const std::array<aiVector3D, 4> normals{aiVector3D(0, 0, 1), aiVector3D(), aiVector3D(), aiVector3D()};
    const std::array<aiVector3D, 4> uvs{aiVector3D(0.25f, 0.5f, 0), aiVector3D(0.75f, 0.5f, 0), aiVector3D(),
                                        aiVector3D()};
    // Entries beyond each list's length must be zero vectors.
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(mesh.mNormals[v], normals[v]) << v;
        EXPECT_EQ(mesh.mTextureCoords[0][v], uvs[v]) << v;
    }
}

TEST(ExportScene, AnimationHasOneKeyPerFrameInSecondsAndADurationInFrames)
{
    // Translation (1, 2, 3), a 0.5 rad turn about z, then scale 2; decomposition must give these
    // back.
    const glm::mat4 moved =
        glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), {1, 2, 3}), 0.5f, glm::vec3(0, 0, 1)), {2, 2, 2});
    // Frames 10, 20 and 15 at 24 per second; the third matrix is all zeros and cannot be
    // decomposed.
    scene_loader::AnimationInfo info{{{10, glm::mat4(1.0f)}, {20, moved}, {15, glm::mat4(0.0f)}}, 24.0};
    const auto scene = scene_loader::detail::buildExportScene(exportedGeo(), info);
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    EXPECT_STREQ(animation.mName.C_Str(), "Exported track");
    // Duration counts frames: the largest frame 20 minus the smallest 10 gives 10, while key times
    // are in seconds, e.g. 10 / 24.
    EXPECT_EQ(animation.mDuration, 10.0);
    EXPECT_EQ(animation.mTicksPerSecond, 24.0);
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    EXPECT_STREQ(channel.mNodeName.C_Str(), "ExportedGeometry");
    EXPECT_EQ(channel.mPreState, aiAnimBehaviour_LINEAR);
    EXPECT_EQ(channel.mPostState, aiAnimBehaviour_LINEAR);
    ASSERT_EQ(channel.mNumPositionKeys, 3u);
    // Keys keep the order given, so key 2 is frame 15 even though it comes before frame 20.
    EXPECT_EQ(channel.mPositionKeys[0].mTime, 10.0 / 24.0);
    EXPECT_EQ(channel.mRotationKeys[1].mTime, 20.0 / 24.0);
    EXPECT_EQ(channel.mScalingKeys[2].mTime, 15.0 / 24.0);

    EXPECT_EQ(channel.mScalingKeys[0].mValue, aiVector3D(1, 1, 1));
    const aiVector3D p = channel.mPositionKeys[1].mValue, s = channel.mScalingKeys[1].mValue;
    EXPECT_NEAR((p - aiVector3D(1, 2, 3)).Length(), 0, 1e-6);
    EXPECT_NEAR((s - aiVector3D(2, 2, 2)).Length(), 0, 1e-5);
    const aiQuaternion q = channel.mRotationKeys[1].mValue;
    // A turn of 0.5 rad about z is the quaternion w = cos 0.25, z = sin 0.25.
    EXPECT_NEAR(q.w, std::cos(0.25), 1e-6);
    EXPECT_NEAR(q.z, std::sin(0.25), 1e-6);
    // A matrix that cannot be decomposed keeps the starting outputs.
    EXPECT_EQ(channel.mScalingKeys[2].mValue, aiVector3D(0, 0, 0));
    EXPECT_EQ(channel.mPositionKeys[2].mValue, aiVector3D(0, 0, 0));
    // aiQuaternion() is the identity rotation, w = 1.
    EXPECT_EQ(channel.mRotationKeys[2].mValue, aiQuaternion());
}

TEST(ExportScene, RateZeroUsesFrameNumbersAsTimesAndNoKeysGiveZeroDuration)
{
    const auto scene =
        scene_loader::detail::buildExportScene(exportedGeo(), scene_loader::AnimationInfo{{{7, glm::mat4(1.0f)}}, 0.0});
    EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mPositionKeys[0].mTime, 7.0);
    // With no keys the animation and its channel still exist, with zero keys and duration 0.
    const auto empty = scene_loader::detail::buildExportScene(exportedGeo(), scene_loader::AnimationInfo{{}, 24.0});
    EXPECT_EQ(empty->mAnimations[0]->mDuration, 0.0);
    EXPECT_EQ(empty->mAnimations[0]->mChannels[0]->mNumPositionKeys, 0u);
}

// Every face as the list of its corner positions, faces in a fixed order; point indices may change
// on import (identical vertices are joined), positions may not.
std::vector<std::vector<std::array<float, 3>>> cornerPositions(const wn::geo::Geo& geo)
{
    std::vector<std::vector<std::array<float, 3>>> faces;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m)
        for (std::size_t f = 0; f < geo.mesh(m).facesCount(); ++f) {
            std::vector<std::array<float, 3>> corners;
            for (const std::uint32_t i : geo.mesh(m).face(f)) {
                const glm::vec3 p = geo.mesh(m).point(i);
                corners.push_back({p.x, p.y, p.z});
            }
            // Start each face at its smallest corner so that the winding is kept and compared.
            std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
            faces.push_back(corners);
        }
    // Sorting pools the faces of all meshes, so neither mesh order nor face order affects the
    // comparison.
    std::sort(faces.begin(), faces.end());
    return faces;
}

TEST(FbxExport, AnimatedExportReimportsWithTheSameFacesAndKeyTimes)
{
    const wn::geo::Geo geo = exportedGeo();
    const auto path = fbxPath("animated.fbx");
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), {0, 0, 5});
    // Four frames with 20 given twice: first with the 5-unit z translation, then with mat4(2).
    ASSERT_TRUE(wn::utils::writeGeoAsFbx(geo, {10, 20, 15, 20}, {glm::mat4(1.0f), moved, moved, glm::mat4(2.0f)},
                                         path.string()));

    rrg::SceneLoader loader;
    std::string message;
    ASSERT_TRUE(loader.loadScene(path.string(), &message)) << message;
    // The reimported geometry, taken through transformed(), must have the same corner positions as
    // the original.
    EXPECT_EQ(cornerPositions(loader.riggedGeo().transformed()), cornerPositions(geo));

    const aiScene& scene = *loader.scene();
    ASSERT_EQ(scene.mNumAnimations, 1u);
    const aiAnimation& animation = *scene.mAnimations[0];
    EXPECT_STREQ(animation.mName.C_Str(), "Exported track");
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    // Sorted, one key per frame (the first matrix given for frame 20).
    const double frames[] = {10, 15, 20};
    ASSERT_EQ(channel.mNumPositionKeys, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(channel.mPositionKeys[i].mTime / animation.mTicksPerSecond, frames[i] / 24.0, 1e-9);
    // Key 2 is frame 20 and carries the first matrix given for it, the translation by 5 along z,
    // not mat4(2).
    EXPECT_NEAR(channel.mPositionKeys[2].mValue.z, 5.0f, 1e-6);

    // Read as the track of a bone of that name, the frames come back counted from 1.
    wn::geo::Bone bone{"ExportedGeometry", {}, {}};
    const wn::geo::RiggedGeo withBone(wn::geo::Geo(), {bone}, wn::geo::GeoNode(), {}, false);
    // parseAnimations matches the channel to the bone through the name "ExportedGeometry".
    const auto animations = rrg::parseAnimations(scene, withBone);
    ASSERT_EQ(animations.size(), 1u);
    ASSERT_EQ(animations[0].positionKeys[0].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Each key's frame comes back one higher, e.g. 10 becomes 11.
        EXPECT_NEAR(animations[0].positionKeys[0][i].second, frames[i] + 1, 1e-6);
        EXPECT_NEAR(animations[0].rotationKeys[0][i].second, frames[i] + 1, 1e-6);
    }
}

TEST(FbxExport, StillExportHasNoAnimationAndLoadsAsTheSameGeometry)
{
    const wn::geo::Geo geo = exportedGeo();
    const auto path = fbxPath("still.fbx");
    // Empty frame and matrix lists export a still mesh.
    ASSERT_TRUE(wn::utils::writeGeoAsFbx(geo, {}, {}, path.string()));
    rrg::SceneLoader loader;
    ASSERT_TRUE(loader.loadScene(path.string()));
    EXPECT_EQ(loader.scene()->mNumAnimations, 0u);
    EXPECT_EQ(cornerPositions(wn::utils::loadGeo(path.string())), cornerPositions(geo));
}

TEST(FbxExport, LargeMeshesWithCompressedArraysReimport)
{
    // A sphere from createSphereGeo(24, 16, 2.5), far larger than exportedGeo, with two identity
    // keys; its faces must survive the round trip.
    const wn::geo::Geo sphere = wn::geo::createSphereGeo(24, 16, 2.5f);
    const auto path = fbxPath("sphere.fbx");
    ASSERT_TRUE(wn::utils::writeGeoAsFbx(sphere, {0, 1}, {glm::mat4(1.0f), glm::mat4(1.0f)}, path.string()));
    EXPECT_EQ(cornerPositions(wn::utils::loadGeo(path.string())), cornerPositions(sphere));
}

TEST(FbxExport, WrittenFileDecodesIntoTheExpectedSections)
{
    const auto path = fbxPath("sections.fbx");
    ASSERT_TRUE(wn::utils::writeGeoAsFbx(exportedGeo(), {3}, {glm::mat4(1.0f)}, path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the file's bytes directly, without assimp, to check its node structure.
    const fbx::Document document = fbx::decodeBinary(bytes);
    EXPECT_EQ(document.version, 7400u);
    std::vector<std::string> sections;
    for (const fbx::Node& node : document.nodes)
        sections.push_back(node.name);
    EXPECT_EQ(sections,
              (std::vector<std::string>{"FBXHeaderExtension", "FileId", "CreationTime", "Creator", "GlobalSettings",
                                        "Documents", "References", "Definitions", "Objects", "Connections", "Takes"}));
    std::map<std::string, int> objects;
    for (const fbx::Node& object : document.node("Objects")->children)
        ++objects[object.name];
    // A single key already gives nine curves under three curve nodes, in one stack and one layer,
    // beside one model, one material and one Geometry per mesh.
    EXPECT_EQ(objects,
              (std::map<std::string, int>{{"AnimationCurve", 9},
                                          {"AnimationCurveNode", 3},
                                          {"AnimationLayer", 1},
                                          {"AnimationStack", 1},
                                          {"Geometry", 2},
                                          {"Material", 1},
                                          {"Model", 1}}));
    // The quad's geometry is the second child of Objects.
    const fbx::Node& quad = document.node("Objects")->children[1];
    ASSERT_EQ(quad.name, "Geometry");
    // The last corner of each polygon is stored as its bitwise complement, ~3 = -4, which marks
    // where the polygon ends.
    EXPECT_EQ(std::get<std::vector<std::int32_t>>(quad.child("PolygonVertexIndex")->properties[0]),
              (std::vector<std::int32_t>{0, 1, 2, -4}));
}

TEST(FbxExport, UnwritablePathsAndMissingMatricesGiveFalse)
{
    const wn::geo::Geo geo = exportedGeo();
    // The parent folder does not exist.
    EXPECT_FALSE(wn::utils::writeGeoAsFbx(geo, {}, {}, (fbxPath("x").parent_path() / "missing" / "a.fbx").string()));
    // Two frames but only one matrix.
    EXPECT_FALSE(wn::utils::writeGeoAsFbx(geo, {1, 2}, {glm::mat4(1.0f)}, fbxPath("short.fbx").string()));
    // Writes to /dev/full fail for lack of space, and the export must report that as false.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(wn::utils::writeGeoAsFbx(geo, {}, {}, "/dev/full"));
    }
}

TEST(FbxExport, TruncatedFilesRaiseAbsentGeo)
{
    const auto path = fbxPath("whole.fbx");
    ASSERT_TRUE(wn::utils::writeGeoAsFbx(exportedGeo(), {1, 2}, {glm::mat4(1.0f), glm::mat4(1.0f)}, path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 10 bytes end inside the 23-byte magic and 27 right after the version; the other cuts fall
    // inside the records, the last one 400 bytes short of the end. Every cut must raise
    // AbsentGeoException.
    for (const std::size_t length :
         {std::size_t{10}, std::size_t{27}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 400}) {
        const auto cut = fbxPath("cut.fbx");
        // The same cut.fbx is truncated and rewritten for each length.
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(length));
        EXPECT_THROW(wn::utils::loadGeo(cut.string()), wn::exceptions::AbsentGeoException) << length;
    }
}

} // namespace
