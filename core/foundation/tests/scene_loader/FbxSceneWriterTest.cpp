/*
 * Builds a small Assimp scene in memory, turns it into FBX with sceneToFbx, writes it with
 * writeFbxFile and reads the file back through Assimp to check what survived. testScene supplies
 * one quad and one triangle with normals and UVs, plus an optional one-channel animation. The
 * still test inspects geometry directly, while the animated tests go through writeAndImport and
 * then expectKeys. Key times are given in ticks at 24 per second and compared in seconds, so a key
 * at tick 12 is expected at 0.5 s.
 */
#include "scene_loader/FbxSceneWriter.h"

#include "fbx/Binary.h"
#include "TestFolder.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// One key for all three channels of the node. time is in ticks of the rate passed to testScene,
// which divides it into seconds before storing it.
struct KeySpec {
    double time;
    aiVector3D position;
    aiQuaternion rotation;
    aiVector3D scaling;
};

// One quad and one triangle under a node named "Geo", and an animation of that node.
std::unique_ptr<aiScene> testScene(const std::vector<KeySpec>& keys, double ticksPerSecond)
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode();
    auto* child = new aiNode("Geo");
    scene->mRootNode->addChildren(1, &child);
    child->mNumMeshes = 1;
    child->mMeshes = new unsigned[1]{0};

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };

    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = 15;
    mesh->mNumVertices = 5;
    // The fifth point is used only by the triangle and has values no other point shares, so the
    // still test can recognise it after reimport.
    mesh->mVertices = new aiVector3D[5]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0.25f}};
    mesh->mNormals = new aiVector3D[5]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    mesh->mTextureCoords[0] = new aiVector3D[5]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.75f, 0}};
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = 2;
    mesh->mFaces = new aiFace[2];
    mesh->mFaces[0].mNumIndices = 4;
    mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
    mesh->mFaces[1].mNumIndices = 3;
    // The triangle shares points 3 and 2 with the quad's last edge and adds point 4.
    mesh->mFaces[1].mIndices = new unsigned[3]{3, 2, 4};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };

    // An empty key list leaves the scene without animations, which the still test expects to find
    // again after reimport.
    if (!keys.empty()) {
        auto* animation = new aiAnimation();
        animation->mName = "Track";
        animation->mTicksPerSecond = ticksPerSecond;
        auto* channel = new aiNodeAnim();
        channel->mNodeName = "Geo";
        const auto n = static_cast<unsigned>(keys.size());
        // All three key lists get one entry per KeySpec, at the same times.
        channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = n;
        channel->mPositionKeys = new aiVectorKey[n];
        channel->mRotationKeys = new aiQuatKey[n];
        channel->mScalingKeys = new aiVectorKey[n];
        for (unsigned i = 0; i < n; ++i) {
            // Key times of the export scene are in seconds.
            const double seconds = keys[i].time / ticksPerSecond;
            // For example, tick 10 at 24 per second is stored as about 0.41667 s.
            channel->mPositionKeys[i] = aiVectorKey(seconds, keys[i].position);
            channel->mRotationKeys[i] = aiQuatKey(seconds, keys[i].rotation);
            channel->mScalingKeys[i] = aiVectorKey(seconds, keys[i].scaling);
        }
        animation->mNumChannels = 1;
        animation->mChannels = new aiNodeAnim* [1] { channel };
        scene->mNumAnimations = 1;
        scene->mAnimations = new aiAnimation* [1] { animation };
    }
    // The returned scene owns every array allocated above; aiScene's destructor frees them when
    // the pointer goes away.
    return scene;
}

std::filesystem::path tempFile(const std::string& name)
{
    return scene_loader::testing::testFolder("fbx-writer") / name;
}

TEST(FbxSceneWriter, StillMeshReimportsThroughAssimp)
{
    const auto path = tempFile("still.fbx");
    // The rate of 24 has no effect here because no keys are given.
    ASSERT_TRUE(scene_loader::detail::writeFbxFile(scene_loader::detail::sceneToFbx(*testScene({}, 24)), path));
    Assimp::Importer importer;
    // Validation makes the import fail on inconsistent data, so a null result covers structural
    // damage as well as an unreadable file.
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_ValidateDataStructure);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    ASSERT_EQ(mesh.mNumFaces, 2u);
    EXPECT_EQ(mesh.mFaces[0].mNumIndices, 4u);
    EXPECT_EQ(mesh.mFaces[1].mNumIndices, 3u);
    // The corner is reached through the reimported face's indices, so the check holds however the
    // importer numbers or duplicates vertices.
    const aiVector3D& corner = mesh.mVertices[mesh.mFaces[1].mIndices[2]];
    EXPECT_EQ(corner, aiVector3D(0.5f, 2, 0.25f));
    ASSERT_TRUE(mesh.HasNormals());
    EXPECT_EQ(mesh.mNormals[mesh.mFaces[1].mIndices[2]], aiVector3D(0, 1, 0));
    ASSERT_TRUE(mesh.HasTextureCoords(0));
    EXPECT_EQ(mesh.mTextureCoords[0][mesh.mFaces[1].mIndices[2]], aiVector3D(0.5f, 0.75f, 0));
    EXPECT_EQ(scene->mNumAnimations, 0u);
}

// Uses non-fatal checks because gtest's fatal assertions only work in functions returning void, so
// callers must test the result for null themselves. The scene belongs to the importer, which must
// outlive its use.
const aiScene* writeAndImport(const std::vector<KeySpec>& keys, const std::string& name, Assimp::Importer& importer)
{
    const auto path = tempFile(name);
    EXPECT_TRUE(scene_loader::detail::writeFbxFile(scene_loader::detail::sceneToFbx(*testScene(keys, 24)), path));
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_ValidateDataStructure);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    return scene;
}

// Compares the single channel of the imported animation with the keys, times shifted by `shift` s.
void expectKeys(const aiScene& scene, const std::vector<KeySpec>& keys, double shift)
{
    ASSERT_EQ(scene.mNumAnimations, 1u);
    const aiAnimation& animation = *scene.mAnimations[0];
    EXPECT_EQ(std::string(animation.mName.C_Str()), "Track");
    EXPECT_EQ(animation.mTicksPerSecond, 24.0);
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    EXPECT_EQ(std::string(channel.mNodeName.C_Str()), "Geo");
    ASSERT_EQ(channel.mNumPositionKeys, keys.size());
    ASSERT_EQ(channel.mNumRotationKeys, keys.size());
    ASSERT_EQ(channel.mNumScalingKeys, keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        // Expected seconds are tick / 24 plus shift, e.g. tick 10 gives about 0.41667 s. The
        // imported tick times are divided by their own rate, so the comparison holds whatever rate
        // the file reports.
        const double seconds = keys[i].time / 24 + shift;
        EXPECT_NEAR(channel.mPositionKeys[i].mTime / animation.mTicksPerSecond, seconds, 1e-9);
        EXPECT_NEAR(channel.mRotationKeys[i].mTime / animation.mTicksPerSecond, seconds, 1e-9);
        EXPECT_NEAR(channel.mScalingKeys[i].mTime / animation.mTicksPerSecond, seconds, 1e-9);
        EXPECT_NEAR((channel.mPositionKeys[i].mValue - keys[i].position).Length(), 0, 1e-5);
        EXPECT_NEAR((channel.mScalingKeys[i].mValue - keys[i].scaling).Length(), 0, 1e-5);
        const aiQuaternion q = channel.mRotationKeys[i].mValue, e = keys[i].rotation;
        // q and -q are the same rotation, so the absolute dot product of two unit quaternions is 1
        // when they match up to sign.
        EXPECT_NEAR(std::abs(q.w * e.w + q.x * e.x + q.y * e.y + q.z * e.z), 1.0, 1e-5);
    }
}

TEST(FbxSceneWriter, AnimationKeysKeepTheirTimesAndValues)
{
    // Keys at consecutive ticks check that close times stay apart, and turns about different axes,
    // including a non-axis unit vector, check that rotations come back.
    const std::vector<KeySpec> keys{{0, {1, 2, 3}, aiQuaternion(), {1, 1, 1}},
                                    {10, {4, 5, 6}, aiQuaternion(aiVector3D(0, 0, 1), 0.5f), {2, 2, 2}},
                                    {11, {4, 5, 7}, aiQuaternion(aiVector3D(1, 0, 0), 2.5f), {1, 2, 3}},
                                    {12, {0, 0, 0}, aiQuaternion(aiVector3D(0.6f, 0, 0.8f), -3.0f), {1, 1, 1}},
                                    {13, {0, 0, 0}, aiQuaternion(aiVector3D(0, 1, 0), 1.5707964f), {1, 1, 1}}};
    Assimp::Importer importer;
    const aiScene* scene = writeAndImport(keys, "animated.fbx", importer);
    ASSERT_NE(scene, nullptr);
    expectKeys(*scene, keys, 0.0);
}

TEST(FbxSceneWriter, KeysBeforeZeroKeepTheirValuesAndSpacing)
{
    // Readers would drop values before the time span; starting the span at the first key shifts
    // the times instead.
    const std::vector<KeySpec> keys{{-2, {1, 2, 3}, aiQuaternion(), {1, 1, 1}},
                                    {5, {4, 5, 6}, aiQuaternion(aiVector3D(0, 0, 1), 0.5f), {2, 2, 2}}};
    Assimp::Importer importer;
    const aiScene* scene = writeAndImport(keys, "negative.fbx", importer);
    ASSERT_NE(scene, nullptr);
    // The first key at tick -2 lands at 0 s, so every expected time moves by 2 / 24 s; tick 5, for
    // example, is expected at 7 / 24 s.
    expectKeys(*scene, keys, 2.0 / 24);
}

} // namespace
