/*
 * Builds aiScene objects by hand and checks what rrg::parceScene and rrg::parseAnimations make of
 * them. The helpers allocate their arrays with new, so each stack-held aiScene frees the meshes,
 * bones and node tree it was given when it goes out of scope. The tests cover placing unskinned
 * meshes by the nodes that refer to them, merging bones by name, posing skinned meshes by their
 * bone nodes, pruning the node tree, rejecting indices outside the scene, and turning animation
 * key times into frame numbers.
 */
#include "rrg/SceneParsing.h"

#include "wn/Exceptions.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

aiMatrix4x4 translation(float x, float y, float z)
{
    aiMatrix4x4 m;
    aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
    return m;
}

// Normals, when asked for, are all (0,0,1); faces are copied as given, so one- and two-index faces
// can be built.
aiMesh* makeMesh(std::vector<aiVector3D> points, std::vector<std::vector<unsigned>> faces, bool withNormals = false)
{
    auto* mesh = new aiMesh();
    mesh->mNumVertices = static_cast<unsigned>(points.size());
    mesh->mVertices = new aiVector3D[points.size()];
    std::copy(points.begin(), points.end(), mesh->mVertices);
    if (withNormals) {
        mesh->mNormals = new aiVector3D[points.size()];
        for (std::size_t i = 0; i < points.size(); ++i)
            mesh->mNormals[i] = aiVector3D(0, 0, 1);
    }
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    mesh->mFaces = new aiFace[faces.size()];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
        mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
        std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
    }
    return mesh;
}

// mMeshes is allocated even when there are no meshes; addChildren attaches the given nodes below
// this one.
aiNode* makeNode(const char* name, const aiMatrix4x4& transform, std::vector<unsigned> meshes = {},
                 std::vector<aiNode*> children = {})
{
    auto* node = new aiNode(name);
    node->mTransformation = transform;
    node->mNumMeshes = static_cast<unsigned>(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    if (!children.empty())
        node->addChildren(static_cast<unsigned>(children.size()), children.data());
    return node;
}

void setMeshes(aiScene& scene, std::vector<aiMesh*> meshes)
{
    scene.mNumMeshes = static_cast<unsigned>(meshes.size());
    scene.mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene.mMeshes);
}

aiBone* makeBone(const char* name, const aiMatrix4x4& offset, std::vector<aiVertexWeight> weights)
{
    auto* bone = new aiBone();
    bone->mName = name;
    bone->mOffsetMatrix = offset;
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
    return bone;
}

void setBones(aiMesh& mesh, std::vector<aiBone*> bones)
{
    mesh.mNumBones = static_cast<unsigned>(bones.size());
    mesh.mBones = new aiBone*[bones.size()];
    std::copy(bones.begin(), bones.end(), mesh.mBones);
}

TEST(SceneParsing, UnskinnedMeshesArePlacedOncePerNodeThatRefersToThem)
{
    aiScene scene;
    aiMatrix4x4 scale;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scale);
    setMeshes(scene,
              {makeMesh({{1, 1, 1}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true),
               makeMesh({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {2, 2, 2}}, {{0, 1, 2, 3}}),
               makeMesh({{1, 0, 0}, {0, 0, 0}, {5, 5, 5}}, {{0, 1}, {1, 2}, {2}})});
    scene.mRootNode = makeNode("root", translation(1, 0, 0), {},
                               {makeNode("A", translation(0, 2, 0), {0}), makeNode("B", scale, {0, 1})});
    const wn::geo::RiggedGeo rigged = rrg::parceScene(scene);
    const wn::geo::Geo& geo = rigged.transformed();
    ASSERT_EQ(geo.meshesCount(), 4u);
    // Mesh 0 is placed by root x A, and its instance under B by root x B, after the scene's meshes.
    EXPECT_EQ(geo.point(0), glm::vec3(2, 3, 1));
    EXPECT_EQ(geo.mesh(0).normalsAttribute(), wn::geo::AttributeType::POINT_BASED);
    EXPECT_EQ(*geo.mesh(0).nBegin(), glm::vec3(0, 0, 1));
    EXPECT_EQ(geo.mesh(3).point(0), glm::vec3(3, 2, 2));
    // The normal (0,0,1) takes B's scale but no translation, giving (0,0,2).
    EXPECT_EQ(*geo.mesh(3).nBegin(), glm::vec3(0, 0, 2)) << "normals move with the mesh, unnormalised";
    // Mesh 1 is only under B: (1,0,0) doubled and shifted gives (3,0,0).
    EXPECT_EQ(geo.mesh(1).point(0), glm::vec3(3, 0, 0));
    EXPECT_EQ(geo.mesh(1).normalsAttribute(), wn::geo::AttributeType::NONE);
    EXPECT_EQ(geo.mesh(1).faceSize(0), 4u);
    // Lines and points are dropped; unreferenced meshes stay where they are.
    EXPECT_EQ(geo.mesh(2).pointsCount(), 3u);
    EXPECT_EQ(geo.mesh(2).facesCount(), 0u);
    EXPECT_EQ(geo.mesh(2).point(2), glm::vec3(5, 5, 5));
    EXPECT_EQ(rigged.bonesCount(), 0u);
}

TEST(SceneParsing, BonesAreMergedByNameAndSkinnedMeshesArePosedByTheirBoneNodes)
{
    aiScene scene;
    aiMesh* first = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    aiMesh* second = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
    // B1 moves point 0 of the first mesh and, with offset T(5,0,0), point 1 of the second at
    // weight 0.5; B2 moves point 2 of the first.
    setBones(*first, {makeBone("B1", translation(-1, 0, -1), {{0, 1.0f}}), makeBone("B2", aiMatrix4x4(), {{2, 1.0f}})});
    setBones(*second, {makeBone("B1", translation(5, 0, 0), {{1, 0.5f}})});
    setMeshes(scene, {first, second});
    scene.mRootNode =
        makeNode("root", aiMatrix4x4(), {},
                 {makeNode("Arm", translation(0, 0, 1), {},
                           {makeNode("B1", translation(1, 0, 0), {}, {makeNode("B2", translation(0, 1, 0))})}),
                  makeNode("MeshNode", translation(100, 0, 0), {0, 1})});
    const wn::geo::RiggedGeo rigged = rrg::parceScene(scene);

    // The two meshes' B1 become one bone at index 0, holding an offset matrix and a weight list
    // for each mesh, indexed by mesh number.
    ASSERT_EQ(rigged.bonesCount(), 2u);
    EXPECT_EQ(rigged.boneIdx("B1"), 0u);
    const wn::geo::Bone& b1 = rigged.bones()[0];
    // Column 3 of the glm matrix holds the translation.
    EXPECT_EQ(b1.offsetMatrices[1][3], glm::vec4(5, 0, 0, 1)) << "row-major offsets arrive column-major";
    EXPECT_EQ(b1.weights[0], (std::vector<std::pair<std::uint64_t, float>>{{0, 1.0f}}));
    EXPECT_EQ(b1.weights[1], (std::vector<std::pair<std::uint64_t, float>>{{1, 0.5f}}));
    EXPECT_EQ(rigged.bones()[1].offsetMatrices[1], glm::mat4(1.0f));
    // B2's local transform is its node's T(0,1,0).
    EXPECT_EQ(rigged.localTransforms()[1][3], glm::vec4(0, 1, 0, 1));

    const wn::geo::Geo& posed = rigged.transformed();
    // B1's global T(1,0,1) undoes its offset; the mesh node's own transform is not applied.
    EXPECT_EQ(posed.point(0), glm::vec3(0, 0, 0));
    EXPECT_EQ(posed.point(1), glm::vec3(1, 0, 0)) << "no influence";
    // Half of T(1,0,1) x T(5,0,0) on (1,0,0), corner element set to 1.
    EXPECT_EQ(posed.point(4), glm::vec3(3.5f, 0, 0.5f));
    // Non-bone leaves are pruned from the node tree; the chain to the bones stays.
    const wn::geo::GeoNode& tree = rigged.nodeTree();
    EXPECT_EQ(tree.name(), "root");
    ASSERT_EQ(tree.childrenCount(), 1u);
    EXPECT_EQ(tree.child(0).name(), "Arm");
    ASSERT_EQ(tree.child(0).childrenCount(), 1u);
    EXPECT_EQ(tree.child(0).child(0).name(), "B1");
    EXPECT_EQ(rigged.bonesForest().size(), 1u);
}

TEST(SceneParsing, IndicesOutsideTheSceneRaiseAbsentGeo)
{
    // Each damage is applied to a fresh valid scene, so each throw comes from that one fault
    // alone.
    const auto expectDamaged = [](auto damage) {
        aiScene scene;
        aiMesh* mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        setMeshes(scene, {mesh});
        scene.mRootNode = makeNode("root", aiMatrix4x4(), {0});
        damage(scene, *mesh);
        EXPECT_THROW(rrg::parceScene(scene), wn::exceptions::AbsentGeoException);
    };
    // The damages are a face index 3 with three points, a bone weight on point 3, and a node
    // naming mesh 1 when there is one mesh.
    expectDamaged([](aiScene&, aiMesh& mesh) { mesh.mFaces[0].mIndices[2] = 3; });
    expectDamaged([](aiScene&, aiMesh& mesh) { setBones(mesh, {makeBone("b", aiMatrix4x4(), {{3, 1.0f}})}); });
    expectDamaged([](aiScene& scene, aiMesh&) { scene.mRootNode->mMeshes[0] = 1; });
}

TEST(SceneParsing, AnimationFramesCountFromOneAtTwentyFourPerSecond)
{
    aiScene scene;
    aiMesh* mesh = makeMesh({{0, 0, 0}}, {});
    // Only "bone" gets a node below; "other" is a bone with no node and no channel.
    setBones(*mesh, {makeBone("bone", aiMatrix4x4(), {}), makeBone("other", aiMatrix4x4(), {})});
    setMeshes(scene, {mesh});
    scene.mRootNode = makeNode("root", aiMatrix4x4(), {0}, {makeNode("bone", aiMatrix4x4())});
    const wn::geo::RiggedGeo rigged = rrg::parceScene(scene);

    const auto channel = [](const char* node, double time) {
        auto* c = new aiNodeAnim();
        c->mNodeName = node;
        c->mNumPositionKeys = 1;
        c->mPositionKeys = new aiVectorKey[1]{aiVectorKey(time, aiVector3D(1, 2, 3))};
        c->mNumRotationKeys = 1;
        c->mRotationKeys = new aiQuatKey[1]{aiQuatKey(time, aiQuaternion(0.5f, 0.1f, 0.2f, 0.3f))};
        return c;
    };
    const auto animation = [&](double ticksPerSecond, std::vector<aiNodeAnim*> channels) {
        auto* a = new aiAnimation();
        a->mName = "take";
        a->mTicksPerSecond = ticksPerSecond;
        a->mNumChannels = static_cast<unsigned>(channels.size());
        a->mChannels = new aiNodeAnim*[channels.size()];
        std::copy(channels.begin(), channels.end(), a->mChannels);
        return a;
    };
    // The first animation has rate 0, two channels for "bone" and one for a name that is no bone.
    scene.mNumAnimations = 2;
    scene.mAnimations = new aiAnimation* [2] {
        animation(0, {channel("bone", 2), channel("unknown", 1), channel("bone", 3)}),
            animation(48, {channel("bone", 2)})
    };

    const auto animations = rrg::parseAnimations(scene, rigged);
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(animations[0].name, "take");
    ASSERT_EQ(animations[0].positionKeys.size(), 2u);
    const auto& keys = animations[0].positionKeys[0];
    ASSERT_EQ(keys.size(), 2u) << "a bone named by two channels collects both";
    // With rate 0, time 2 gives 2 x 24 + 1 = 49, and time 3 gives 73.
    EXPECT_EQ(keys[0].second, 49.0);
    EXPECT_EQ(keys[1].second, 73.0);
    EXPECT_EQ(keys[0].first, glm::vec3(1, 2, 3));
    const glm::quat q = animations[0].rotationKeys[0][0].first;
    // glm::quat and aiQuaternion both take w first, so the components carry over in order.
    EXPECT_EQ(q, glm::quat(0.5f, 0.1f, 0.2f, 0.3f));
    // Bone 1, "other", has no channel and so no keys.
    EXPECT_TRUE(animations[0].positionKeys[1].empty());
    // At 48 per second, time 2 is 1/24 s, one frame, and counting from 1 gives frame 2.
    EXPECT_EQ(animations[1].positionKeys[0][0].second, 2.0);
}

} // namespace
