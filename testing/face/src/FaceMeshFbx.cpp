// The binary FBX writer of the test face meshes.
#include "face_testing/FaceMeshFbx.h"

#include "fbx/Binary.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace face_testing {

namespace {

using fbx::Node;
using fbx::Property;

// Object ids shared by the Objects nodes and the Connections records; changing one without the
// other breaks the link from geometry to model and from model to the root id 0.
constexpr std::int64_t MODEL_ID = 1000;
constexpr std::int64_t GEOMETRY_ID = 2000;

// Defaults let leaf nodes be written as node("Name") with no properties or children.
Node node(std::string name, std::vector<Property> properties = {}, std::vector<Node> children = {})
{
    return Node{std::move(name), std::move(properties), std::move(children)};
}

// Binary FBX object names are "name", NUL, 0x01, "class".
std::string objectName(std::string const& name, char const* objectClass)
{
    // The explicit length of 2 is needed because a plain string literal would stop at the NUL and
    // drop the 0x01 byte.
    return name + std::string("\0\x01", 2) + objectClass;
}

// Builds a layer element whose own property is its index and whose first four children are
// Version, Name, MappingInformationType and ReferenceInformationType; the data nodes follow in the
// order given.
Node layerElement(char const* name, std::int32_t index, std::int32_t version, std::string layerName,
                  char const* mapping, char const* reference, std::vector<Node> data)
{
    std::vector<Node> children{node("Version", {version}), node("Name", {std::move(layerName)}),
                               node("MappingInformationType", {std::string(mapping)}),
                               node("ReferenceInformationType", {std::string(reference)})};
    for (Node& entry : data) {
        children.push_back(std::move(entry));
    }
    return node(name, {index}, std::move(children));
}

// One entry of a Layer node, pointing at a layer element by its node name and its typed index.
Node layerReference(char const* type, std::int32_t index)
{
    return node("LayerElement", {}, {node("Type", {std::string(type)}), node("TypedIndex", {index})});
}

// Interleaves x, y, z as doubles, so two points give six values.
std::vector<double> flatten(std::vector<glm::vec3> const& values)
{
    std::vector<double> flat;
    for (glm::vec3 const& value : values) {
        flat.insert(flat.end(), {value.x, value.y, value.z});
    }
    return flat;
}

// With indexToDirect, exact float pairs are stored once in first-seen order and each corner gets
// the index of its pair: uvs (0,0), (1,0), (0,0) give UV [0,0,1,0] and UVIndex [0,1,0]. Without it
// every uv is written in order and there is no UVIndex.
Node uvLayerElement(std::vector<glm::vec2> const& uvs, std::int32_t index, bool indexToDirect)
{
    std::vector<double> values;
    std::vector<std::int32_t> uvIndex;
    std::map<std::pair<float, float>, std::int32_t> distinct;
    for (glm::vec2 const& uv : uvs) {
        if (indexToDirect) {
            // The new index is the map size before the insert, so indices count up from 0; for a
            // repeated pair the insert fails and the stored index is used instead.
            const auto [entry, added] =
                distinct.emplace(std::make_pair(uv.x, uv.y), static_cast<std::int32_t>(distinct.size()));
            uvIndex.push_back(entry->second);
            // Repeated pairs add an index but no values.
            if (!added) {
                continue;
            }
        }
        values.insert(values.end(), {uv.x, uv.y});
    }
    std::vector<Node> data{node("UV", {std::move(values)})};
    if (indexToDirect) {
        data.push_back(node("UVIndex", {std::move(uvIndex)}));
    }
    // Channel names are 1-based, so index 0 becomes "UVChannel_1"; the mapping is always per
    // polygon corner, so each uv layer needs one uv per corner.
    return layerElement("LayerElementUV", index, 101, "UVChannel_" + std::to_string(index + 1), "ByPolygonVertex",
                        indexToDirect ? "IndexToDirect" : "Direct", std::move(data));
}

Node geometry(FaceMeshData const& mesh, FaceMeshFbxOptions const& options)
{
    std::vector<double> vertices = flatten(mesh.points);
    Property verticesProperty = vertices;
    // floatVertices narrows the same values to a float array property.
    if (options.floatVertices) {
        verticesProperty = std::vector<float>(vertices.begin(), vertices.end());
    }
    std::vector<std::int32_t> indices;
    for (auto const& polygon : mesh.polygons) {
        // For example, the triangle {4, 5, 6} becomes 4, 5, -7, since ~6 is -7.
        for (std::size_t c = 0; c < polygon.size(); ++c) {
            const auto point = static_cast<std::int32_t>(polygon[c]);
            // The last corner of a polygon is stored as its bitwise complement.
            indices.push_back(c + 1 == polygon.size() ? ~point : point);
        }
    }
    // Undoes the end marker of the final corner so the last polygon has no end; the empty check
    // keeps back() off an empty vector.
    if (options.leaveLastPolygonOpen && !indices.empty()) {
        indices.back() = ~indices.back();
    }

    // Child order is fixed: these four, then the layer elements, then Layer 0, then the other
    // Layer nodes.
    std::vector<Node> children{node("Properties70"), node("GeometryVersion", {std::int32_t{124}}),
                               node("Vertices", {std::move(verticesProperty)}),
                               node("PolygonVertexIndex", {std::move(indices)})};
    // Layer 0 gathers the references to the normals and the first uv set.
    std::vector<Node> layer0{node("Version", {std::int32_t{100}})};
    if (!mesh.normals.empty()) {
        // Normals are one per point with ByVertice, otherwise one per polygon corner, and are
        // always written Direct.
        const bool byPoint = options.normalsMapping == FbxNormalsMapping::ByVertice;
        children.push_back(layerElement("LayerElementNormal", 0, 102, "", byPoint ? "ByVertice" : "ByPolygonVertex",
                                        "Direct", {node("Normals", {flatten(mesh.normals)})}));
        layer0.push_back(layerReference("LayerElementNormal", 0));
    }
    std::vector<Node> layers;
    // Uv set i becomes LayerElementUV i; set 0 is referenced from Layer 0 and each later set gets
    // its own Layer i holding only that reference.
    for (std::size_t i = 0; i < mesh.uvLayers.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        children.push_back(uvLayerElement(mesh.uvLayers[i], index, options.uvsIndexToDirect));
        if (i == 0) {
            layer0.push_back(layerReference("LayerElementUV", 0));
        } else {
            layers.push_back(node("Layer", {index},
                                  {node("Version", {std::int32_t{100}}), layerReference("LayerElementUV", index)}));
        }
    }
    // Layer 0 is written even when the mesh has no normals and no uvs, holding only its Version.
    children.push_back(node("Layer", {std::int32_t{0}}, std::move(layer0)));
    for (Node& layer : layers) {
        children.push_back(std::move(layer));
    }
    // Properties are the id, the object name joining "face" and "Geometry", and the class "Mesh".
    return node("Geometry", {GEOMETRY_ID, objectName("face", "Geometry"), std::string("Mesh")}, std::move(children));
}

} // namespace

// Builds four top-level nodes in order: header extension, global settings, objects and
// connections. FBXVersion carries options.version cast to a 32-bit integer.
fbx::Document faceMeshFbxDocument(FaceMeshData const& mesh, FaceMeshFbxOptions const& options)
{
    fbx::Document document;
    document.version = options.version;
    const auto version = static_cast<std::int32_t>(options.version);
    document.nodes.push_back(node("FBXHeaderExtension", {},
                                  {node("FBXHeaderVersion", {std::int32_t{1003}}), node("FBXVersion", {version}),
                                   node("Creator", {std::string("face_testing")})}));
    // One P record with name, type, label, flags and value, setting UnitScaleFactor to 1.0.
    document.nodes.push_back(node("GlobalSettings", {},
                                  {node("Version", {std::int32_t{1000}}),
                                   node("Properties70", {},
                                        {node("P",
                                              {std::string("UnitScaleFactor"), std::string("double"),
                                               std::string("Number"), std::string(""), 1.0})})}));
    Node model = node("Model", {MODEL_ID, objectName("face", "Model"), std::string("Mesh")},
                      {node("Version", {std::int32_t{232}}), node("Properties70")});
    document.nodes.push_back(node("Objects", {}, {std::move(model), geometry(mesh, options)}));
    // Each OO record links a child id to a parent id: the model to the root 0, the geometry to the
    // model.
    document.nodes.push_back(node("Connections", {},
                                  {node("C", {std::string("OO"), MODEL_ID, std::int64_t{0}}),
                                   node("C", {std::string("OO"), GEOMETRY_ID, MODEL_ID})}));
    return document;
}

// Returns a reference into the document, to the first Geometry child of any Objects node, so a
// test can edit it in place; the reference dangles if those node vectors grow. Throws logic_error
// when no Geometry node exists.
fbx::Node& faceMeshFbxGeometry(fbx::Document& document)
{
    for (Node& objects : document.nodes) {
        if (objects.name == "Objects") {
            for (Node& object : objects.children) {
                if (object.name == "Geometry") {
                    return object;
                }
            }
        }
    }
    throw std::logic_error("the document has no geometry");
}

void writeFbxDocument(std::filesystem::path const& path, fbx::Document const& document)
{
    // The document is encoded before the file is opened, so the file is truncated only after the
    // bytes exist.
    const std::string bytes = fbx::encodeBinary(document);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the stream, so the check below also catches failed writes and a file
    // that never opened.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Builds and writes in one step; the document is a temporary.
void writeFaceMeshFbx(std::filesystem::path const& path, FaceMeshData const& mesh, FaceMeshFbxOptions const& options)
{
    writeFbxDocument(path, faceMeshFbxDocument(mesh, options));
}

} // namespace face_testing
