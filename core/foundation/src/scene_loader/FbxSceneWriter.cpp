// FBX document building from an Assimp scene.
#include "scene_loader/FbxSceneWriter.h"

#include "fbx/Binary.h"

#include <assimp/scene.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace scene_loader::detail {
namespace {

using fbx::Node;
using fbx::Property;

constexpr std::uint32_t VERSION = 7400;
constexpr const char* CREATOR = "Corvane";
// A fixed creation time with the file id that belongs to it; the footer carries the matching id.
constexpr const char* CREATION_TIME = "1970-01-01 10:00:00:000";
const fbx::Bytes FILE_ID{
    {0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2, 0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1}};
// Used for any frame rate that timeMode finds no entry for; CustomFrameRate then carries the rate.
constexpr std::int32_t TIME_MODE_CUSTOM = 14;
// Written once in KeyAttrFlags and shared by every key of a curve through KeyAttrRefCount.
constexpr std::int32_t KEY_INTERPOLATION_LINEAR = 0x00000004;

// Shorthand for an fbx::Node with optional properties and children, both taken by value and moved
// in.
Node node(std::string name, std::vector<Property> properties = {}, std::vector<Node> children = {})
{
    return Node{std::move(name), std::move(properties), std::move(children)};
}

// Binary FBX names objects "name", NUL, 0x01, "class".
std::string objectName(const std::string& name, const char* objectClass)
{
    // The two separator bytes are built with an explicit length because a plain literal would stop
    // at the NUL; "Cube" with class "Model" gives an 11-byte name.
    return name + std::string("\0\x01", 2) + objectClass;
}

// A Properties70 entry is a "P" node whose first four properties are name, type, label and flags,
// followed by the values; a vector3 entry therefore holds seven properties.
Node property70(const char* name, const char* type, const char* label, const char* flags, std::vector<Property> values)
{
    std::vector<Property> all{std::string(name), std::string(type), std::string(label), std::string(flags)};
    all.insert(all.end(), values.begin(), values.end());
    return node("P", std::move(all));
}

Node properties70(std::vector<Node> entries)
{
    return node("Properties70", {}, std::move(entries));
}

Node vector3(const char* name, const char* type, const glm::dvec3& v)
{
    return property70(name, type, "", "A", {v.x, v.y, v.z});
}

std::int32_t timeMode(double framesPerSecond)
{
    // Rates are matched exactly as doubles: 24.0 maps through the table, while 23.976 or 24.0001
    // fall to TIME_MODE_CUSTOM.
    static const std::map<double, std::int32_t> modes{{120, 1}, {100, 2}, {60, 3},    {50, 4},  {48, 5}, {30, 6},
                                                      {25, 10}, {24, 11}, {1000, 12}, {96, 15}, {72, 16}};
    const auto mode = modes.find(framesPerSecond);
    return mode == modes.end() ? TIME_MODE_CUSTOM : mode->second;
}

// Times beyond what ticks can hold are clamped (frame numbers at tiny frame rates); NaN gives 0.
std::int64_t toTicks(double seconds)
{
    // The limit stays just below the largest int64 so llround cannot overflow; infinities clamp to
    // plus or minus the limit.
    constexpr double LIMIT = 9.0e18;
    const double ticks = seconds * static_cast<double>(FBX_TICKS_PER_SECOND);
    if (std::isnan(ticks))
        return 0;
    return static_cast<std::int64_t>(std::llround(std::clamp(ticks, -LIMIT, LIMIT)));
}

// Euler angles in degrees for R = Rz * Ry * Rx, the order FBX calls XYZ.
glm::dvec3 eulerXyzDegrees(const aiQuaternion& q)
{
    // glm::dquat also takes w first, so the Assimp components map across directly.
    const glm::dmat4 rotation = glm::mat4_cast(glm::dquat(q.w, q.x, q.y, q.z));
    double z = 0, y = 0, x = 0;
    glm::extractEulerAngleZYX(rotation, z, y, x);
    // The extraction fills z, y, x; the result is reordered to x, y, z in degrees for the Lcl
    // Rotation property.
    return glm::degrees(glm::dvec3(x, y, z));
}

// Key times in FBX ticks with their values.
using Keys = std::vector<std::pair<std::int64_t, glm::dvec3>>;

// Readers take keys only in strictly ascending time: sort them and keep the first key given for a time.
void orderKeys(Keys& keys)
{
    // The stable sort keeps equal times in input order, so unique keeps the first given: times 5,
    // 3, 5 with values a, b, c become (3, b), (5, a).
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               keys.end());
}

glm::dvec3 toDouble(const aiVector3D& v)
{
    return {v.x, v.y, v.z};
}

struct Components {
    // Defaults are the identity: no translation, no rotation, unit scale.
    glm::dvec3 translation{0.0}, rotationDegrees{0.0}, scaling{1.0};
};

Components decomposeNode(const aiMatrix4x4& transform)
{
    aiVector3D scaling, position;
    aiQuaternion rotation;
    // Assimp splits the matrix into scale, rotation quaternion and translation; the rotation is
    // then turned into XYZ Euler degrees.
    transform.Decompose(scaling, rotation, position);
    return {{position.x, position.y, position.z}, eulerXyzDegrees(rotation), {scaling.x, scaling.y, scaling.z}};
}

// Builder collects objects and connections as it walks the scene and assembles the document in
// build; ids come from one counter, so each object gets a distinct id. build moves the collected
// nodes out, so one Builder makes one document.
class Builder {
public:
    explicit Builder(const aiScene& scene) : scene_(scene) {}

    fbx::Document build()
    {
        // The file rate is the first animation's ticks per second, or 24 when there is none; zero,
        // negative, infinite or NaN rates become 1, which timeMode maps to the custom mode.
        const double framesPerSecond = scene_.mNumAnimations != 0 ? scene_.mAnimations[0]->mTicksPerSecond : 24.0;
        const bool usableRate = std::isfinite(framesPerSecond) && framesPerSecond > 0.0;
        const double fileRate = usableRate ? framesPerSecond : 1.0;

        // Materials and geometries are added before models because addModel looks their ids up by
        // scene index with at(), which throws std::out_of_range for an index past the lists.
        for (unsigned i = 0; i < scene_.mNumMaterials; ++i)
            materialIds_.push_back(addMaterial(*scene_.mMaterials[i]));
        for (unsigned i = 0; i < scene_.mNumMeshes; ++i)
            geometryIds_.push_back(addGeometry(*scene_.mMeshes[i]));
        // The root node itself becomes no Model; its children connect to id 0, the document's
        // RootNode, and their subtrees follow depth first.
        if (scene_.mRootNode != nullptr)
            for (unsigned i = 0; i < scene_.mRootNode->mNumChildren; ++i)
                addModel(*scene_.mRootNode->mChildren[i], 0);
        std::int64_t firstTime = 0, lastTime = 0;
        // Models must exist before animations, since channels find models by name. Only the first
        // animation's span reaches GlobalSettings.
        for (unsigned i = 0; i < scene_.mNumAnimations; ++i)
            addAnimation(*scene_.mAnimations[i], i == 0 ? &firstTime : nullptr, i == 0 ? &lastTime : nullptr);

        fbx::Document document;
        document.version = VERSION;
        document.nodes.push_back(headerExtension());
        document.nodes.push_back(node("FileId", {FILE_ID}));
        document.nodes.push_back(node("CreationTime", {std::string(CREATION_TIME)}));
        document.nodes.push_back(node("Creator", {std::string(CREATOR)}));
        document.nodes.push_back(globalSettings(fileRate, firstTime, lastTime));
        // documents and definitions read state that the add calls above fill (the next id, the
        // active stack, the per-type counts), so they run only after every object is added.
        document.nodes.push_back(documents());
        document.nodes.push_back(node("References"));
        document.nodes.push_back(definitions());
        document.nodes.push_back(node("Objects", {}, std::move(objects_)));
        document.nodes.push_back(node("Connections", {}, std::move(connections_)));
        document.nodes.push_back(node("Takes", {}, {node("Current", {std::string()})}));
        return document;
    }

private:
    // Ids start high so none equals 0, the root node's id in connections.
    std::int64_t newId() { return nextId_++; }

    void connect(std::int64_t child, std::int64_t parent)
    {
        // An OO connection links an object to a parent object.
        connections_.push_back(node("C", {std::string("OO"), child, parent}));
    }

    void connect(std::int64_t child, std::int64_t parent, const char* property)
    {
        // An OP connection links an object to one named property of its parent, such as a curve
        // node to Lcl Translation.
        connections_.push_back(node("C", {std::string("OP"), child, parent, std::string(property)}));
    }

    void addObject(Node object, const char* type)
    {
        // The per-type counts feed the Definitions section.
        ++counts_[type];
        objects_.push_back(std::move(object));
    }

    std::int64_t addMaterial(const aiMaterial& material)
    {
        // Materials carry only a name and a fixed phong shading header, with no property values.
        const std::int64_t id = newId();
        const aiString name = material.GetName();
        Node object = node("Material", {id, objectName(name.C_Str(), "Material"), std::string()},
                           {node("Version", {std::int32_t{102}}), node("ShadingModel", {std::string("phong")}),
                            node("MultiLayer", {std::int32_t{0}}), properties70({})});
        addObject(std::move(object), "Material");
        return id;
    }

    std::int64_t addGeometry(const aiMesh& mesh)
    {
        const std::int64_t id = newId();
        // Vertices hold x, y, z per point in one flat list.
        std::vector<double> vertices;
        vertices.reserve(std::size_t{3} * mesh.mNumVertices);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            vertices.insert(vertices.end(), {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z});
        std::vector<std::int32_t> polygons;
        // A triangle with corners 4, 5 and 6 is written as 4, 5, -7.
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            for (unsigned c = 0; c < face.mNumIndices; ++c) {
                const auto index = static_cast<std::int32_t>(face.mIndices[c]);
                // The last corner of a polygon is stored as its bitwise complement.
                polygons.push_back(c + 1 == face.mNumIndices ? ~index : index);
            }
        }

        std::vector<Node> children{node("Properties70"), node("GeometryVersion", {std::int32_t{124}}),
                                   node("Vertices", {vertices}), node("PolygonVertexIndex", {polygons})};
        // The Layer node lists one entry per layer element, so it is built from this list only
        // after every element is added.
        std::vector<Node> layer{node("Version", {std::int32_t{100}})};
        const auto addLayerElement = [&](const char* type, Node element) {
            children.push_back(std::move(element));
            layer.push_back(
                node("LayerElement", {}, {node("Type", {std::string(type)}), node("TypedIndex", {std::int32_t{0}})}));
        };
        // Normals are written one per point ("ByVertice", "Direct"), in point order.
        if (mesh.HasNormals()) {
            std::vector<double> normals;
            normals.reserve(std::size_t{3} * mesh.mNumVertices);
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                normals.insert(normals.end(), {mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z});
            addLayerElement(
                "LayerElementNormal",
                layerElement("LayerElementNormal", 102, "", "ByVertice", "Direct", node("Normals", {normals})));
        }
        // UVs use channel 0 only, two values per point.
        if (mesh.HasTextureCoords(0)) {
            std::vector<double> uvs;
            uvs.reserve(std::size_t{2} * mesh.mNumVertices);
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                uvs.insert(uvs.end(), {mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y});
            addLayerElement(
                "LayerElementUV",
                layerElement("LayerElementUV", 101, "UVChannel_1", "ByVertice", "Direct", node("UV", {uvs})));
        }
        // Every geometry gets one material layer entry: "AllSame" with a single index, the mesh's
        // material index in the scene.
        addLayerElement(
            "LayerElementMaterial",
            layerElement(
                "LayerElementMaterial", 101, "", "AllSame", "IndexToDirect",
                node("Materials", {std::vector<std::int32_t>{static_cast<std::int32_t>(mesh.mMaterialIndex)}})));
        children.push_back(node("Layer", {std::int32_t{0}}, std::move(layer)));

        addObject(node("Geometry", {id, objectName(mesh.mName.C_Str(), "Geometry"), std::string("Mesh")},
                       std::move(children)),
                  "Geometry");
        return id;
    }

    // Each layer element is written as layer 0 with its version, name, mapping and reference type,
    // then its data.
    static Node layerElement(const char* name, std::int32_t version, const char* layerName, const char* mapping,
                             const char* reference, Node data)
    {
        return node(name, {std::int32_t{0}},
                    {node("Version", {version}), node("Name", {std::string(layerName)}),
                     node("MappingInformationType", {std::string(mapping)}),
                     node("ReferenceInformationType", {std::string(reference)}), std::move(data)});
    }

    // Models are added depth first; a node gets its id before its children, so its id is smaller
    // than theirs.
    void addModel(const aiNode& sceneNode, std::int64_t parentId)
    {
        const std::int64_t id = newId();
        // emplace keeps the first model registered under a name; a later node with the same name
        // still gets its own Model, but animation channels for that name go to the first.
        modelIds_.emplace(sceneNode.mName.C_Str(), id);
        const Components components = decomposeNode(sceneNode.mTransformation);
        // The model type is "Mesh" when the node refers to any mesh and "Null" otherwise.
        Node object = node("Model",
                           {id, objectName(sceneNode.mName.C_Str(), "Model"),
                            std::string(sceneNode.mNumMeshes != 0 ? "Mesh" : "Null")},
                           {node("Version", {std::int32_t{232}}),
                            properties70({property70("RotationActive", "bool", "", "", {std::int32_t{1}}),
                                          property70("InheritType", "enum", "", "", {std::int32_t{1}}),
                                          property70("DefaultAttributeIndex", "int", "Integer", "", {std::int32_t{0}}),
                                          vector3("Lcl Translation", "Lcl Translation", components.translation),
                                          vector3("Lcl Rotation", "Lcl Rotation", components.rotationDegrees),
                                          vector3("Lcl Scaling", "Lcl Scaling", components.scaling)}),
                            node("Culling", {std::string("CullingOff")})});
        addObject(std::move(object), "Model");
        connect(id, parentId);

        std::vector<std::int64_t> materials;
        for (unsigned i = 0; i < sceneNode.mNumMeshes; ++i) {
            const unsigned mesh = sceneNode.mMeshes[i];
            // at() throws std::out_of_range when the node's mesh index or that mesh's material
            // index is outside the scene's lists.
            connect(geometryIds_.at(mesh), id);
            materials.push_back(materialIds_.at(scene_.mMeshes[mesh]->mMaterialIndex));
        }
        // A mesh's material layer indexes the model's materials; every mesh points at one material.
        for (std::size_t i = 0; i < materials.size(); ++i)
            connect(materials[i], id);
        for (unsigned i = 0; i < sceneNode.mNumChildren; ++i)
            addModel(*sceneNode.mChildren[i], id);
    }

    // Stack and layer ids are taken before any curve ids. Channels whose node name matches no
    // model are skipped, and their keys do not count toward the span.
    void addAnimation(const aiAnimation& animation, std::int64_t* firstTime, std::int64_t* lastTime)
    {
        const std::int64_t stackId = newId();
        const std::int64_t layerId = newId();
        std::int64_t first = 0, last = 0;
        bool anyKey = false;
        // Tracks the earliest and latest kept key over all channels and all three key kinds.
        const auto seeTime = [&](std::int64_t ticks) {
            first = anyKey ? std::min(first, ticks) : ticks;
            last = anyKey ? std::max(last, ticks) : ticks;
            anyKey = true;
        };

        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *animation.mChannels[c];
            const auto model = modelIds_.find(channel.mNodeName.C_Str());
            if (model == modelIds_.end())
                continue;
            Keys translations, rotations, scalings;
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
                const aiVectorKey& key = channel.mPositionKeys[k];
                translations.emplace_back(toTicks(key.mTime), toDouble(key.mValue));
            }
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
                const aiQuatKey& key = channel.mRotationKeys[k];
                rotations.emplace_back(toTicks(key.mTime), eulerXyzDegrees(key.mValue));
            }
            for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
                const aiVectorKey& key = channel.mScalingKeys[k];
                scalings.emplace_back(toTicks(key.mTime), toDouble(key.mValue));
            }
            // Ordering happens before the span is measured, so dropped duplicate times never widen
            // it.
            for (Keys* keys : {&translations, &rotations, &scalings}) {
                orderKeys(*keys);
                for (const auto& key : *keys)
                    seeTime(key.first);
            }
            addCurveNode("T", "Lcl Translation", model->second, layerId, translations);
            addCurveNode("R", "Lcl Rotation", model->second, layerId, rotations);
            addCurveNode("S", "Lcl Scaling", model->second, layerId, scalings);
        }

        // Readers shift keys so that the stack starts at zero unless a local time span is given;
        // the span starts at zero so that key times stay as written. Keys before zero would fall outside
        // such a span and lose their values, so then the span starts at the first key (times shift, values stay).
        const std::int64_t start = std::min<std::int64_t>(0, first);
        // Keys from -10 to 500 ticks give start -10 and stop 500; keys from 20 to 500 give start
        // 0; with no keys, or only keys at 0, the span is 0 to 1, so start is always below stop.
        const std::int64_t stop = std::max<std::int64_t>(last, 1);
        Node stack = node("AnimationStack", {stackId, objectName(animation.mName.C_Str(), "AnimStack"), std::string()},
                          {properties70({property70("LocalStart", "KTime", "Time", "", {start}),
                                         property70("LocalStop", "KTime", "Time", "", {stop}),
                                         property70("ReferenceStart", "KTime", "Time", "", {start}),
                                         property70("ReferenceStop", "KTime", "Time", "", {stop})})});
        addObject(std::move(stack), "AnimationStack");
        Node layer = node("AnimationLayer", {layerId, objectName("BaseLayer", "AnimLayer"), std::string()});
        layer.blockWhenEmpty = true;
        addObject(std::move(layer), "AnimationLayer");
        connect(layerId, stackId);
        // Only the first animation gets non-null pointers, so only its span is reported back.
        if (firstTime != nullptr)
            *firstTime = start;
        if (lastTime != nullptr)
            *lastTime = stop;
        // The first animation with a non-empty name becomes the active stack named in Documents.
        if (activeStack_.empty())
            activeStack_ = animation.mName.C_Str();
    }

    // Writes one curve node for a property's three components and one curve per component; an
    // empty key list adds nothing, so a channel with no keys of a kind leaves that property
    // unanimated.
    void addCurveNode(const char* kind, const char* property, std::int64_t modelId, std::int64_t layerId,
                      const Keys& keys)
    {
        if (keys.empty())
            return;
        std::vector<std::int64_t> times;
        std::vector<glm::dvec3> values;
        for (const auto& [time, value] : keys) {
            times.push_back(time);
            values.push_back(value);
        }
        const std::int64_t curveNodeId = newId();
        // The curve node's default values are those of the earliest kept key.
        const glm::dvec3& first = values.front();
        addObject(node("AnimationCurveNode", {curveNodeId, objectName(kind, "AnimCurveNode"), std::string()},
                       {properties70({property70("d|X", "Number", "", "A", {first.x}),
                                      property70("d|Y", "Number", "", "A", {first.y}),
                                      property70("d|Z", "Number", "", "A", {first.z})})}),
                  "AnimationCurveNode");
        connect(curveNodeId, layerId);
        connect(curveNodeId, modelId, property);
        // The curves connect to these property names, which match the d|X, d|Y and d|Z entries of
        // the curve node.
        static const char* const axes[] = {"d|X", "d|Y", "d|Z"};
        for (int axis = 0; axis < 3; ++axis) {
            const std::int64_t curveId = newId();
            // Values are narrowed to float for KeyValueFloat, while times stay int64 ticks.
            std::vector<float> keyValues;
            keyValues.reserve(values.size());
            for (const glm::dvec3& value : values)
                keyValues.push_back(static_cast<float>(value[axis]));
            // One flag set, with a reference count equal to the key count, covers every key of the
            // curve.
            const auto count = static_cast<std::int32_t>(times.size());
            addObject(
                node("AnimationCurve", {curveId, objectName("", "AnimCurve"), std::string()},
                     {node("Default", {static_cast<double>(keyValues.front())}), node("KeyVer", {std::int32_t{4009}}),
                      node("KeyTime", {times}), node("KeyValueFloat", {keyValues}),
                      node("KeyAttrFlags", {std::vector<std::int32_t>{KEY_INTERPOLATION_LINEAR}}),
                      node("KeyAttrDataFloat", {std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}}),
                      node("KeyAttrRefCount", {std::vector<std::int32_t>{count}})}),
                "AnimationCurve");
            connect(curveId, curveNodeId, axes[axis]);
        }
    }

    Node headerExtension() const
    {
        // The stamp fields spell the same fixed time as CREATION_TIME, keeping them in step with
        // the file id.
        std::vector<Node> stamp{node("Version", {std::int32_t{1000}})};
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::int32_t>>{{"Year", 1970},
                                                                                           {"Month", 1},
                                                                                           {"Day", 1},
                                                                                           {"Hour", 10},
                                                                                           {"Minute", 0},
                                                                                           {"Second", 0},
                                                                                           {"Millisecond", 0}})
            stamp.push_back(node(name, {value}));
        return node("FBXHeaderExtension", {},
                    {node("FBXHeaderVersion", {std::int32_t{1003}}),
                     node("FBXVersion", {static_cast<std::int32_t>(VERSION)}),
                     node("EncryptionType", {std::int32_t{0}}), node("CreationTimeStamp", {}, std::move(stamp)),
                     node("Creator", {std::string(CREATOR)})});
    }

    // The axis entries are fixed; only the time mode, time span and custom rate depend on the
    // scene. CustomFrameRate carries the rate only in the custom mode and is -1 otherwise: 24
    // gives a table mode and -1, 23.976 gives the custom mode and 23.976.
    static Node globalSettings(double framesPerSecond, std::int64_t start, std::int64_t stop)
    {
        const std::int32_t mode = timeMode(framesPerSecond);
        return node("GlobalSettings", {},
                    {node("Version", {std::int32_t{1000}}),
                     properties70({property70("UpAxis", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("UpAxisSign", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("FrontAxis", "int", "Integer", "", {std::int32_t{2}}),
                                   property70("FrontAxisSign", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("CoordAxis", "int", "Integer", "", {std::int32_t{0}}),
                                   property70("CoordAxisSign", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("OriginalUpAxis", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("OriginalUpAxisSign", "int", "Integer", "", {std::int32_t{1}}),
                                   property70("UnitScaleFactor", "double", "Number", "", {1.0}),
                                   property70("OriginalUnitScaleFactor", "double", "Number", "", {1.0}),
                                   property70("TimeMode", "enum", "", "", {mode}),
                                   property70("TimeSpanStart", "KTime", "Time", "", {start}),
                                   property70("TimeSpanStop", "KTime", "Time", "", {stop}),
                                   property70("CustomFrameRate", "double", "Number", "",
                                              {mode == TIME_MODE_CUSTOM ? framesPerSecond : -1.0})})});
    }

    Node documents() const
    {
        std::vector<Node> entries;
        // SourceObject carries no value; ActiveAnimStackName stays empty when no animation set a
        // name.
        entries.push_back(property70("SourceObject", "object", "", "", {}));
        entries.push_back(property70("ActiveAnimStackName", "KString", "", "", {activeStack_}));
        // nextId_ is one past the last id handed out, so the Document's id differs from every
        // object's; RootNode 0 is the parent of the top models.
        return node("Documents", {},
                    {node("Count", {std::int32_t{1}}),
                     node("Document", {std::int64_t{nextId_}, std::string(), std::string("Scene")},
                          {properties70(std::move(entries)), node("RootNode", {std::int64_t{0}})})});
    }

    Node definitions() const
    {
        std::vector<Node> children{node("Version", {std::int32_t{100}})};
        // Total starts at 1 for the GlobalSettings entry listed below: 1 material, 2 geometries
        // and 3 models give 7.
        std::int32_t total = 1;
        for (const auto& [type, count] : counts_)
            total += count;
        children.push_back(node("Count", {total}));
        children.push_back(node("ObjectType", {std::string("GlobalSettings")}, {node("Count", {std::int32_t{1}})}));
        // counts_ is a std::map, so object types are listed in name order.
        for (const auto& [type, count] : counts_)
            children.push_back(node("ObjectType", {std::string(type)}, {node("Count", {count})}));
        return node("Definitions", {}, std::move(children));
    }

    // Held by reference; sceneToFbx uses the Builder only as a temporary, so the scene outlives it
    // there.
    const aiScene& scene_;
    std::int64_t nextId_ = 1000000;
    std::vector<std::int64_t> materialIds_;
    std::vector<std::int64_t> geometryIds_;
    std::map<std::string, std::int64_t> modelIds_;
    std::map<std::string, std::int32_t> counts_;
    std::string activeStack_;
    std::vector<Node> objects_;
    std::vector<Node> connections_;
};

} // namespace

// Exceptions from building, such as out-of-range mesh or material indices, reach the caller.
fbx::Document sceneToFbx(const aiScene& scene)
{
    return Builder(scene).build();
}

bool writeFbxFile(const fbx::Document& document, const std::filesystem::path& path)
{
    std::string bytes;
    try {
        // Encoding finishes before the file is opened, so a failed encoding returns false and
        // leaves any existing file untouched.
        bytes = fbx::encodeBinary(document);
    } catch (const std::exception&) {
        return false;
    }
    // trunc replaces any earlier content of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failure while flushing buffered bytes count as a failed
    // write.
    out.close();
    return !out.fail();
}

} // namespace scene_loader::detail
