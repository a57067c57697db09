// Binary FBX face meshes, read from the decoded node tree: the first mesh model, the geometry connected
// to it, its control points, polygons, normals and UV layers.
#include "mw/geo/MeshFiles.h"

#include "TextFiles.h"
#include "fbx/Binary.h"
#include "logging/Logging.h"
#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace mw::geo {

namespace {

// UV layers are looked up by their numbers 0, 1, 2 and so on, stopping at the first number with no
// layer, so at most 16 layers are read.
constexpr std::int64_t MAX_UV_LAYERS = 16;

// Something in the decoded file that is not a readable face mesh; reported like a decoding error.
[[noreturn]] void fail(std::string const& what)
{
    // Every structural problem found here is thrown as the decoder's own FormatError, so readFbx
    // reports it in the same way as a decoding failure.
    throw fbx::FormatError(what);
}

// Both 64-bit and 32-bit integer properties are accepted; any other property type gives nothing.
std::optional<std::int64_t> integer(fbx::Property const& property)
{
    if (auto const* value = std::get_if<std::int64_t>(&property)) {
        return *value;
    }
    if (auto const* value = std::get_if<std::int32_t>(&property)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerAt(fbx::Node const& node, std::size_t i)
{
    // A missing property gives nothing rather than throwing; callers compare these optionals
    // directly, so a node without the property never matches an id.
    return i < node.properties.size() ? integer(node.properties[i]) : std::nullopt;
}

std::string_view textAt(fbx::Node const& node, std::size_t i)
{
    if (i < node.properties.size()) {
        if (auto const* text = std::get_if<std::string>(&node.properties[i])) {
            return *text;
        }
    }
    // A missing or non-text property reads as empty; callers compare with non-empty names, so such
    // nodes simply do not match.
    return {};
}

// The first property of a child node as floats ('d' or 'f' arrays); nothing when there is no such child.
std::optional<std::vector<float>> floatArray(fbx::Node const& parent, std::string_view name)
{
    fbx::Node const* node = parent.child(name);
    if (node == nullptr) {
        return std::nullopt;
    }
    // A face mesh holds finite values only; a double beyond the float range has no float.
    auto const finite = [&](auto const& values) {
        for (auto const value : values) {
            // The negated comparison also rejects NaN, because every comparison with NaN is false.
            // An infinity or a double such as 1e39 exceeds the float maximum and fails too.
            if (!(std::abs(value) <= std::numeric_limits<float>::max())) {
                fail(std::string(name) + " holds a value that is not a finite float");
            }
        }
        return std::vector<float>(values.begin(), values.end());
    };
    if (!node->properties.empty()) {
        if (auto const* values = std::get_if<std::vector<double>>(&node->properties[0])) {
            return finite(*values);
        }
        if (auto const* values = std::get_if<std::vector<float>>(&node->properties[0])) {
            return finite(*values);
        }
    }
    // A child that exists but whose first property is not a float or double array is an error, not
    // an absent array.
    fail(std::string(name) + " is not an array of numbers");
}

// The first property of a child node as integers ('i' or 'l' arrays).
std::optional<std::vector<std::int64_t>> integerArray(fbx::Node const& parent, std::string_view name)
{
    fbx::Node const* node = parent.child(name);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (!node->properties.empty()) {
        if (auto const* values = std::get_if<std::vector<std::int32_t>>(&node->properties[0])) {
            return std::vector<std::int64_t>(values->begin(), values->end());
        }
        if (auto const* values = std::get_if<std::vector<std::int64_t>>(&node->properties[0])) {
            return *values;
        }
    }
    fail(std::string(name) + " is not an array of integers");
}

// The geometry of the first model of class "Mesh", or null.
fbx::Node const* meshGeometry(fbx::Document const& document)
{
    // The model is found in Objects, and its link to a geometry is found in Connections; without
    // either node there is no mesh.
    fbx::Node const* objects = document.node("Objects");
    fbx::Node const* connections = document.node("Connections");
    if (objects == nullptr || connections == nullptr) {
        return nullptr;
    }
    fbx::Node const* model = nullptr;
    std::map<std::int64_t, fbx::Node const*> geometries;
    for (fbx::Node const& object : objects->children) {
        // Only the first Mesh model is kept. Geometries are keyed by the id in property 0; emplace
        // keeps the first geometry for a repeated id, and a geometry without an integer id is
        // skipped.
        if (object.name == "Model" && model == nullptr && textAt(object, 2) == "Mesh") {
            model = &object;
        } else if (object.name == "Geometry" && textAt(object, 2) == "Mesh") {
            if (const auto id = integerAt(object, 0)) {
                geometries.emplace(*id, &object);
            }
        }
    }
    const std::optional<std::int64_t> modelId = model != nullptr ? integerAt(*model, 0) : std::nullopt;
    if (!modelId) {
        return nullptr;
    }
    for (fbx::Node const& connection : connections->children) {
        // Only object-to-object "C" links whose parent (property 2) is the model are followed. The
        // child id is in property 1, and the first child that is a known Mesh geometry wins.
        if (connection.name != "C" || textAt(connection, 0) != "OO" || integerAt(connection, 2) != modelId) {
            continue;
        }
        if (const auto child = integerAt(connection, 1)) {
            if (const auto geometry = geometries.find(*child); geometry != geometries.end()) {
                return geometry->second;
            }
        }
    }
    return nullptr;
}

// The polygons of the index list: each closed by a negative value -m - 1; indices after the last one
// form no polygon. `corners` gets the point index of every corner of every polygon.
void readPolygons(std::vector<std::int64_t> const& indices, std::size_t pointsCount, wn::geo::MeshBuilder& builder,
                  std::vector<std::uint32_t>& corners)
{
    // Example: indices [0, 1, -3, 2, 3, -1] give the face 0,1,2 (since -3 means point 2) and the
    // face 2,3,0. `corners` becomes [0,1,2,2,3,0].
    std::size_t faceStart = 0;
    for (const std::int64_t value : indices) {
        const bool last = value < 0;
        const std::int64_t point = last ? -(value + 1) : value;
        // `point` is never negative here, because -(value + 1) is at least 0 for a negative value,
        // so one unsigned comparison checks the whole range.
        if (static_cast<std::uint64_t>(point) >= pointsCount) {
            fail("polygon vertex index " + std::to_string(point) + " is not below the " + std::to_string(pointsCount) +
                 " control points");
        }
        corners.push_back(static_cast<std::uint32_t>(point));
        if (last) {
            // The face is the run of corners since the previous closing index.
            builder.addFace(corners.begin() + static_cast<std::ptrdiff_t>(faceStart), corners.end());
            faceStart = corners.size();
        }
    }
    // Corners after the last closing index are dropped, so `corners` stays in step with the faces
    // the builder got. For example, [0, 1, -3, 4] leaves [0,1,2].
    corners.resize(faceStart);
}

// One value per polygon corner from a layer element (normals or UVs) of N components per value.
template <int N>
std::vector<glm::vec<N, float>> perCorner(fbx::Node const& element, std::string_view dataName,
                                          std::string_view indexName, std::vector<std::uint32_t> const& corners)
{
    const std::string what = element.name;
    fbx::Node const* mappingNode = element.child("MappingInformationType");
    fbx::Node const* referenceNode = element.child("ReferenceInformationType");
    const std::string_view mapping = mappingNode != nullptr ? textAt(*mappingNode, 0) : std::string_view{};
    const std::string_view reference = referenceNode != nullptr ? textAt(*referenceNode, 0) : std::string_view{};
    // With ByPolygonVertex the key is the corner's position in `corners`; with ByVertice or
    // ByVertex it is the control point of that corner.
    const bool byCorner = mapping == "ByPolygonVertex";
    if (!byCorner && mapping != "ByVertice" && mapping != "ByVertex") {
        fail(what + " mapping \"" + std::string(mapping) + "\" is not supported");
    }
    // With IndexToDirect the key selects an entry of the index array, which then selects a value;
    // with Direct the key selects the value itself.
    const bool indexed = reference == "IndexToDirect";
    if (!indexed && reference != "Direct") {
        fail(what + " reference \"" + std::string(reference) + "\" is not supported");
    }
    const auto data = floatArray(element, dataName);
    if (!data) {
        fail(what + " has no " + std::string(dataName));
    }
    // The data array is flat, N floats per value. For example, 9 normal floats give 3 normals.
    if (data->size() % N != 0) {
        fail(what + " " + std::string(dataName) + " holds an incomplete value");
    }
    const std::size_t valuesCount = data->size() / N;
    std::optional<std::vector<std::int64_t>> index;
    if (indexed) {
        index = integerArray(element, indexName);
        if (!index) {
            fail(what + " has no " + std::string(indexName));
        }
    }
    // Keys must lie below the length of the index array when one is used, and below the value
    // count otherwise.
    const std::size_t keysCount = indexed ? index->size() : valuesCount;

    std::vector<glm::vec<N, float>> values;
    values.reserve(corners.size());
    for (std::size_t c = 0; c < corners.size(); ++c) {
        // For corners [0,1,2,2,3,0], corner 3 has key 3 by corner but key 2 by vertex.
        const std::size_t key = byCorner ? c : corners[c];
        if (key >= keysCount) {
            fail(what + " holds fewer " + (indexed ? std::string(indexName) : std::string(dataName)) +
                 " entries than its mapping needs");
        }
        std::size_t valueIdx = key;
        if (indexed) {
            const std::int64_t target = (*index)[key];
            // A negative index entry is rejected as well, before the unsigned comparison.
            if (target < 0 || static_cast<std::uint64_t>(target) >= valuesCount) {
                fail(what + " " + std::string(indexName) + " entry " + std::to_string(target) + " is outside its " +
                     std::to_string(valuesCount) + " values");
            }
            valueIdx = static_cast<std::size_t>(target);
        }
        glm::vec<N, float> value;
        for (int i = 0; i < N; ++i) {
            value[i] = (*data)[valueIdx * N + static_cast<std::size_t>(i)];
        }
        values.push_back(value);
    }
    return values;
}

// The UV layer element whose first property is `layer`, or null.
fbx::Node const* uvLayer(fbx::Node const& geometry, std::int64_t layer)
{
    for (fbx::Node const& child : geometry.children) {
        // A UV element is identified by the layer number in its first property, not by its
        // position among the children.
        if (child.name == "LayerElementUV" && integerAt(child, 0) == layer) {
            return &child;
        }
    }
    return nullptr;
}

std::string readFile(std::filesystem::path const& path)
{
    std::error_code error;
    std::ifstream file;
    // The error_code form keeps a failing status query from throwing; the folder check stops a
    // directory from being opened as a stream.
    if (!std::filesystem::is_directory(path, error)) {
        file.open(path, std::ios::binary);
    }
    std::string bytes;
    if (file.is_open()) {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // An empty regular file is not refused here; the decoder receives zero bytes.
    if (!file.is_open() || file.bad()) {
        WN_LOG_WARN << "failed to read fbx geometry from " << text::quoted(path);
        throw wn::exceptions::ModelLoadingException("failed to open face geometry file");
    }
    return bytes;
}

HModelGeo faceFromGeometry(fbx::Node const& geometry, std::filesystem::path const& path)
{
    const auto vertices = floatArray(geometry, "Vertices");
    // These problems throw ModelLoadingException directly. readFbx catches only FormatError, so
    // they pass through without the parse prefix.
    if (!vertices || vertices->empty()) {
        WN_LOG_WARN << "no points fbx geometry in " << text::quoted(path);
        throw wn::exceptions::ModelLoadingException("face geometry has no points");
    }
    if (vertices->size() % 3 != 0) {
        fail("Vertices holds an incomplete point");
    }
    wn::geo::MeshBuilder builder;
    for (std::size_t i = 0; i < vertices->size(); i += 3) {
        builder.addPoint({(*vertices)[i], (*vertices)[i + 1], (*vertices)[i + 2]});
    }

    const auto indices = integerArray(geometry, "PolygonVertexIndex");
    if (!indices || indices->empty()) {
        WN_LOG_WARN << "no faces fbx geometry in " << text::quoted(path);
        throw wn::exceptions::ModelLoadingException("face geometry has no faces");
    }
    std::vector<std::uint32_t> corners;
    // Polygon indices are checked against the points added just above.
    readPolygons(*indices, builder.pointsCount(), builder, corners);

    if (fbx::Node const* normals = geometry.child("LayerElementNormal")) {
        // Normals are expanded to one per corner whatever their mapping, so the attribute always
        // has as many entries as `corners`.
        builder.setNormalsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED,
                                    perCorner<3>(*normals, "Normals", "NormalsIndex", corners));
    }
    HModelGeo face;
    for (std::int64_t layer = 0; layer < MAX_UV_LAYERS; ++layer) {
        fbx::Node const* element = uvLayer(geometry, layer);
        if (element == nullptr) {
            break;
        }
        std::vector<glm::vec2> uvs = perCorner<2>(*element, "UV", "UVIndex", corners);
        // Layer 0 becomes the mesh's own UVs, and each later layer is appended to `uvSets` in
        // layer order.
        if (layer == 0) {
            builder.setUvsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED, std::move(uvs));
        } else {
            face.uvSets.push_back(std::move(uvs));
        }
    }
    face.geo.addMesh(builder.mesh());
    return face;
}

} // namespace

HModelGeo readFbx(std::filesystem::path const& path)
{
    WN_LOG_DEBUG << "reading fbx geometry from " << text::quoted(path);
    // Open and read failures are thrown before the try, so they are not wrapped as parse errors.
    std::string bytes = readFile(path);
    try {
        const fbx::Document document = fbx::decodeBinary(bytes);
        // The file bytes are freed before the mesh is built; only the decoded document is read
        // from here on.
        bytes = std::string();
        fbx::Node const* geometry = meshGeometry(document);
        if (geometry == nullptr) {
            WN_LOG_WARN << "no mesh fbx geometry in " << text::quoted(path);
            throw wn::exceptions::ModelLoadingException("face geometry FBX has no mesh");
        }
        return faceFromGeometry(*geometry, path);
    } catch (fbx::FormatError const& error) {
        WN_LOG_WARN << "failed to parse fbx geometry from " << text::quoted(path) << ". Error - " << error.what();
        throw wn::exceptions::ModelLoadingException(std::string("failed to parse face geometry FBX: ") + error.what());
    }
}

} // namespace mw::geo
