// Reading meshes, bones, the node tree and animations out of an imported scene.
#include "rrg/SceneParsing.h"

#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/Transforms.h"

#include <assimp/scene.h>

#include <string>

namespace rrg {
namespace {

using wn::exceptions::AbsentGeoException;

// Assimp matrices are indexed [row][column] and glm matrices [column][row], so this copy keeps the
// same mathematical matrix, translation included.
glm::mat4 toGlm(const aiMatrix4x4& m)
{
    glm::mat4 out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[column][row] = m[static_cast<unsigned>(row)][static_cast<unsigned>(column)];
    return out;
}

// Names end at their first NUL.
std::string nameOf(const aiString& name)
{
    return std::string(name.C_Str());
}

// Throws AbsentGeoException, which SceneLoader::loadScene turns into a failed load with this text.
void require(bool condition, const std::string& what)
{
    if (!condition)
        throw AbsentGeoException("Damaged geometry file: " + what);
}

// Normals and UVs are kept per point only when the mesh has them. Only the first UV channel, and
// only its x and y, are read.
wn::geo::Mesh readMesh(const aiMesh& mesh)
{
    wn::geo::MeshBuilder builder;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    require(mesh.mNumVertices == 0 || mesh.mVertices != nullptr, "mesh without vertex positions");
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        builder.addPoint({mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z});
        if (mesh.HasNormals())
            normals.emplace_back(mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z);
        if (mesh.HasTextureCoords(0))
            uvs.emplace_back(mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y);
    }
    if (mesh.HasNormals())
        builder.setNormalsAttribute(wn::geo::AttributeType::POINT_BASED, std::move(normals));
    if (mesh.HasTextureCoords(0))
        builder.setUvsAttribute(wn::geo::AttributeType::POINT_BASED, std::move(uvs));
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Points and lines are dropped; only polygons with three or more corners become faces.
        if (face.mNumIndices < 3)
            continue;
        // Every index is checked before addFace, so the builder never receives a corner beyond the
        // points added above.
        for (unsigned c = 0; c < face.mNumIndices; ++c)
            require(face.mIndices[c] < mesh.mNumVertices, "face index out of range");
        builder.addFace(face.mIndices, face.mIndices + face.mNumIndices);
    }
    return builder.mesh();
}

// Bones are merged by name across meshes. Each bone has one offset matrix and one weight list per
// scene mesh, which stay identity and empty for meshes that do not use it. boneIndexByName gives
// each bone's position in `bones`.
void readBones(const aiScene& scene, unsigned meshIdx, std::vector<wn::geo::Bone>& bones,
               wn::geo::BoneIndexByName& boneIndexByName)
{
    const aiMesh& mesh = *scene.mMeshes[meshIdx];
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& sceneBone = *mesh.mBones[b];
        const std::string name = nameOf(sceneBone.mName);
        auto found = boneIndexByName.find(name);
        if (found == boneIndexByName.end()) {
            bones.push_back(wn::geo::Bone{name, std::vector<glm::mat4>(scene.mNumMeshes, glm::mat4(1.0f)),
                                          std::vector<std::vector<std::pair<std::uint64_t, float>>>(scene.mNumMeshes)});
            found = boneIndexByName.emplace(name, bones.size() - 1).first;
        }
        wn::geo::Bone& bone = bones[found->second];
        // A bone met again in a later mesh keeps its entry and only gains this mesh's offset
        // matrix.
        bone.offsetMatrices[meshIdx] = toGlm(sceneBone.mOffsetMatrix);
        for (unsigned w = 0; w < sceneBone.mNumWeights; ++w) {
            const aiVertexWeight& weight = sceneBone.mWeights[w];
            require(weight.mVertexId < mesh.mNumVertices, "bone weight of a vertex out of range");
            // Vertex ids refer to this mesh's vertices, which is why weights are kept per mesh
            // index.
            bone.weights[meshIdx].emplace_back(weight.mVertexId, weight.mWeight);
        }
    }
}

// State shared by the recursion in parseNodesTree. The referenced vectors are owned by parceScene.
struct NodeReading {
    const aiScene& scene;
    const wn::geo::BoneIndexByName& boneIndexByName;
    std::vector<glm::mat4>& localTransforms;
    // Per scene mesh: the global transforms of the nodes that refer to it, in visiting order.
    std::vector<std::vector<glm::mat4>>& placements;
};

// Fills `node` from sceneNode and its subtree. The accumulated transform is passed down, so each
// level's global transform is the parent's global times its own local transform.
void parseNodesTree(const aiNode& sceneNode, const glm::mat4& parent, NodeReading& reading, wn::geo::GeoNode& node,
                    unsigned depth)
{
    // Importers build trees of any depth from file data; a bound keeps the recursion on the stack.
    require(depth < 4096, "node tree too deep");
    const glm::mat4 transform = toGlm(sceneNode.mTransformation);
    node = wn::geo::GeoNode(nameOf(sceneNode.mName), transform);
    const glm::mat4 global = parent * transform;
    const auto bone = reading.boneIndexByName.find(node.name());
    // A node named like a bone sets that bone's local transform. If several nodes share the name,
    // the last one visited wins; bones with no such node keep identity.
    if (bone != reading.boneIndexByName.end())
        reading.localTransforms[bone->second] = transform;
    for (unsigned i = 0; i < sceneNode.mNumMeshes; ++i) {
        const unsigned mesh = sceneNode.mMeshes[i];
        require(mesh < reading.scene.mNumMeshes, "node refers to a missing mesh");
        // One entry is added per reference, so a mesh used by two nodes gets two placements.
        reading.placements[mesh].push_back(global);
    }
    for (unsigned i = 0; i < sceneNode.mNumChildren; ++i) {
        wn::geo::GeoNode child;
        parseNodesTree(*sceneNode.mChildren[i], global, reading, child, depth + 1);
        node.addChild(child);
    }
}

} // namespace

wn::geo::RiggedGeo parceScene(const aiScene& scene)
{
    std::vector<wn::geo::Mesh> meshes;
    std::vector<wn::geo::Bone> bones;
    wn::geo::BoneIndexByName boneIndexByName;
    // Skinned meshes are left unplaced below, so this is recorded per mesh while reading.
    std::vector<bool> meshHasBones(scene.mNumMeshes, false);
    for (unsigned f = 0; f < scene.mNumMeshes; ++f) {
        const aiMesh& mesh = *scene.mMeshes[f];
        meshes.push_back(readMesh(mesh));
        if (mesh.HasBones()) {
            readBones(scene, f, bones, boneIndexByName);
            meshHasBones[f] = true;
        }
    }
    // Indexed by bone position and filled during the node walk.
    std::vector<glm::mat4> localTransforms(bones.size(), glm::mat4(1.0f));
    std::vector<std::vector<glm::mat4>> placements(scene.mNumMeshes);
    wn::geo::GeoNode root;
    if (scene.mRootNode != nullptr) {
        NodeReading reading{scene, boneIndexByName, localTransforms, placements};
        parseNodesTree(*scene.mRootNode, glm::mat4(1.0f), reading, root, 0);
    }

    // A mesh without bones is placed by the node that refers to it. Further nodes that refer to the
    // same mesh are instances: each gets its own placed copy, after the scene's meshes, so that no
    // instance is lost and none is moved twice. Skinned meshes stay in their own space.
    wn::geo::Geo geo;
    std::vector<wn::geo::Mesh> instances;
    // Original meshes are added in scene order, so the m-th mesh added is scene mesh m, which the
    // per-mesh bone data refers to. For example, a mesh referenced by three nodes is moved by the
    // first placement, and two copies with the other placements follow the last scene mesh.
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        // A mesh that no node refers to is kept as read, untransformed.
        if (meshHasBones[m] || placements[m].empty()) {
            geo.addMesh(std::move(meshes[m]));
            continue;
        }
        for (std::size_t i = 1; i < placements[m].size(); ++i) {
            // Each copy is taken before the original is transformed, so every instance starts from
            // the unplaced mesh.
            instances.push_back(meshes[m]);
            wn::geo::transformInPlace(instances.back(), placements[m][i]);
        }
        wn::geo::transformInPlace(meshes[m], placements[m].front());
        geo.addMesh(std::move(meshes[m]));
    }
    for (wn::geo::Mesh& instance : instances)
        geo.addMesh(std::move(instance));

    wn::geo::RiggedGeo rigged(std::move(geo), std::move(bones), root, std::move(localTransforms), false);
    rigged.optimizeNodesTree();
    return rigged;
}

// Keys are stored per bone index of `geo`. Channels for nodes that are not bones are skipped, and
// only position and rotation keys are read.
std::vector<wn::geo::Animation> parseAnimations(const aiScene& scene, const wn::geo::RiggedGeo& geo)
{
    std::vector<wn::geo::Animation> animations;
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& sceneAnimation = *scene.mAnimations[a];
        wn::geo::Animation animation{nameOf(sceneAnimation.mName), {}, {}};
        animation.positionKeys.resize(geo.bonesCount());
        animation.rotationKeys.resize(geo.bonesCount());
        // Rescales ticks to frames at 24 per second, counting from 1. At 30 ticks per second, a
        // key at tick 15 becomes 15 * 24 / 30 + 1 = 13. With no tick rate given, ticks are taken
        // as seconds.
        const double factor = sceneAnimation.mTicksPerSecond != 0.0 ? 24.0 / sceneAnimation.mTicksPerSecond : 24.0;
        for (unsigned c = 0; c < sceneAnimation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *sceneAnimation.mChannels[c];
            const std::string name = nameOf(channel.mNodeName);
            if (!geo.boneExists(name))
                continue;
            // Several channels for the same bone append to the same key lists.
            const std::uint64_t bone = geo.boneIdx(name);
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
                const aiVectorKey& key = channel.mPositionKeys[k];
                animation.positionKeys[bone].emplace_back(glm::vec3(key.mValue.x, key.mValue.y, key.mValue.z),
                                                          key.mTime * factor + 1.0);
            }
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
                const aiQuatKey& key = channel.mRotationKeys[k];
                // glm::quat takes w first, then x, y, z, so the components land in the matching
                // fields.
                animation.rotationKeys[bone].emplace_back(
                    glm::quat(key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z), key.mTime * factor + 1.0);
            }
        }
        animations.push_back(std::move(animation));
    }
    return animations;
}

} // namespace rrg
