// Building the export scene from a geometry and an animation.
#include "scene_loader/ExportScene.h"

#include "wn/geo/PointBasedAttributes.h"

#include <assimp/scene.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>

namespace scene_loader::detail {
namespace {

// The channel written by exportAnimation finds its node by this name, so the node holding the
// meshes and the animation's only channel must use the same string.
constexpr const char* NODE_NAME = "ExportedGeometry";
constexpr const char* TRACK_NAME = "Exported track";

// The attribute one per point, or empty when the mesh has none. A per-point list shorter than the
// points is padded with zeros rather than read past its end.
template <class Vec, class Begin, class Convert>
std::vector<Vec> onePerPointOrNone(const wn::geo::Mesh& mesh, wn::geo::AttributeType type, Begin begin,
                                   std::size_t count, Convert convert)
{
    switch (type) {
    case wn::geo::AttributeType::POINT_BASED: {
        // Missing entries stay zero and extra ones are ignored: with 5 points and count 3, entries
        // 3 and 4 are zero vectors; with count 7 only the first 5 are copied.
        std::vector<Vec> values(mesh.pointsCount(), Vec(0.0f));
        std::copy_n(begin, std::min(count, values.size()), values.begin());
        return values;
    }
    // exportMesh reads one value per point from whatever the conversion returns, so it must give
    // pointsCount entries.
    case wn::geo::AttributeType::FACE_VERTEX_BASED:
        return convert(mesh);
    default:
        return {};
    }
}

// The mesh owns every array it allocates; the unique_ptr frees it with its arrays if a later
// allocation throws, until release hands it to the caller.
aiMesh* exportMesh(const wn::geo::Mesh& mesh)
{
    auto out = std::make_unique<aiMesh>();
    // Faces keep any corner count, so all primitive kinds are declared.
    out->mPrimitiveTypes =
        aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON;
    // Index 0 is the one material buildExportScene creates.
    out->mMaterialIndex = 0;
    const auto vertices = static_cast<unsigned>(mesh.pointsCount());
    out->mNumVertices = vertices;
    out->mVertices = new aiVector3D[vertices];
    for (unsigned v = 0; v < vertices; ++v)
        out->mVertices[v] = aiVector3D(mesh.point(v).x, mesh.point(v).y, mesh.point(v).z);

    out->mNumFaces = static_cast<unsigned>(mesh.facesCount());
    out->mFaces = new aiFace[out->mNumFaces];
    for (unsigned f = 0; f < out->mNumFaces; ++f) {
        const auto corners = mesh.face(f);
        out->mFaces[f].mNumIndices = static_cast<unsigned>(corners.size());
        // Each face gets its own index array of exactly its corner count; corner values are copied
        // unchanged as point indices.
        out->mFaces[f].mIndices = new unsigned[corners.size()];
        std::copy(corners.begin(), corners.end(), out->mFaces[f].mIndices);
    }

    const auto normals =
        onePerPointOrNone<glm::vec3>(mesh, mesh.normalsAttribute(), mesh.nBegin(), mesh.normalsCount(),
                                     [](const wn::geo::Mesh& m) { return wn::geo::convertToPointBasedNormals(m); });
    if (!normals.empty()) {
        out->mNormals = new aiVector3D[vertices];
        for (unsigned v = 0; v < vertices; ++v)
            out->mNormals[v] = aiVector3D(normals[v].x, normals[v].y, normals[v].z);
    }
    const auto uvs =
        onePerPointOrNone<glm::vec2>(mesh, mesh.uvsAttribute(), mesh.uvBegin(), mesh.uvsCount(),
                                     [](const wn::geo::Mesh& m) { return wn::geo::convertToPointBasedUvs(m); });
    if (!uvs.empty()) {
        // Only channel 0 is used; the two-component count tells readers to ignore the third
        // coordinate, which is written as zero.
        out->mTextureCoords[0] = new aiVector3D[vertices];
        out->mNumUVComponents[0] = 2;
        for (unsigned v = 0; v < vertices; ++v)
            out->mTextureCoords[0][v] = aiVector3D(uvs[v].x, uvs[v].y, 0.0f);
    }
    return out.release();
}

// The animation owns the single channel and its key arrays; both stay in unique_ptr until
// released, so an exception frees what was built.
aiAnimation* exportAnimation(const AnimationInfo& info)
{
    auto animation = std::make_unique<aiAnimation>();
    animation->mName = TRACK_NAME;
    animation->mTicksPerSecond = info.frameRate;
    animation->mDuration = 0.0;
    if (!info.keys.empty()) {
        // Keys may come in any order, so the span is taken from the smallest and largest frame
        // rather than the first and last key; keys at frames 10, 34 and 20 give a duration of 24.
        const auto [lowest, highest] = std::minmax_element(
            info.keys.begin(), info.keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        animation->mDuration = static_cast<double>(highest->first) - static_cast<double>(lowest->first);
    }

    auto channel = std::make_unique<aiNodeAnim>();
    channel->mNodeName = NODE_NAME;
    channel->mPreState = aiAnimBehaviour_LINEAR;
    channel->mPostState = aiAnimBehaviour_LINEAR;
    const auto count = static_cast<unsigned>(info.keys.size());
    // Every input key yields one key in each list, in input order, all three at the same time.
    channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = count;
    channel->mPositionKeys = new aiVectorKey[count];
    channel->mRotationKeys = new aiQuatKey[count];
    channel->mScalingKeys = new aiVectorKey[count];
    for (unsigned i = 0; i < count; ++i) {
        const auto& [frame, matrix] = info.keys[i];
        // At rate 24, frame 48 is written at 2.0 seconds; at rate 0 it is written as 48.
        const double time = info.frameRate != 0.0 ? frame / info.frameRate : static_cast<double>(frame);
        glm::vec3 scale(0.0f), translation(0.0f), skew;
        glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
        glm::vec4 perspective;
        glm::decompose(matrix, scale, rotation, translation, skew, perspective);
        channel->mPositionKeys[i] = aiVectorKey(time, aiVector3D(translation.x, translation.y, translation.z));
        // aiQuaternion takes w first, the same order used for the glm quaternion above.
        channel->mRotationKeys[i] = aiQuatKey(time, aiQuaternion(rotation.w, rotation.x, rotation.y, rotation.z));
        channel->mScalingKeys[i] = aiVectorKey(time, aiVector3D(scale.x, scale.y, scale.z));
    }
    animation->mNumChannels = 1;
    // One channel, released into the array only after all its keys are filled.
    animation->mChannels = new aiNodeAnim* [1] { channel.release() };
    return animation.release();
}

} // namespace

// The scene is held by unique_ptr while it is filled, so a throw in exportMesh or exportAnimation
// frees everything attached so far.
std::unique_ptr<aiScene> buildExportScene(const wn::geo::Geo& geo, const std::optional<AnimationInfo>& animation)
{
    auto scene = std::make_unique<aiScene>();
    // The root stays empty; addChildren makes it own the one named child node.
    scene->mRootNode = new aiNode();
    auto* node = new aiNode(NODE_NAME);
    scene->mRootNode->addChildren(1, &node);

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };

    const auto meshes = static_cast<unsigned>(geo.meshesCount());
    // The trailing () sets every slot to null so the scene's destructor can free a partly filled
    // array.
    scene->mMeshes = new aiMesh*[meshes]();
    node->mMeshes = new unsigned[meshes];
    node->mNumMeshes = meshes;
    for (unsigned m = 0; m < meshes; ++m) {
        scene->mMeshes[m] = exportMesh(geo.mesh(m));
        // The count grows with each finished mesh so that, if a later mesh throws, only built
        // meshes are counted for freeing.
        scene->mNumMeshes = m + 1;
        // The node refers to every mesh in scene order.
        node->mMeshes[m] = m;
    }

    if (animation) {
        scene->mAnimations = new aiAnimation* [1] { exportAnimation(*animation) };
        scene->mNumAnimations = 1;
    }
    return scene;
}

} // namespace scene_loader::detail
