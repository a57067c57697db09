// Wavefront OBJ face meshes: positions, texture coordinates, normals, polygon faces and groups.
#include "mw/geo/MeshFiles.h"

#include "TextFiles.h"
#include "logging/Logging.h"
#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace mw::geo {

namespace {

constexpr char const* INDEX_OUT_OF_RANGE = "face geometry index out of range";
constexpr char const* NOT_FINITE = "face geometry value not finite";

// The 1-based numbers of one face vertex as written; 0 for a texture or normal number left out.
struct FaceVertexNumbers {
    std::uint64_t point = 0;
    std::uint64_t uv = 0;
    std::uint64_t normal = 0;
};

struct ObjContent {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::vector<FaceVertexNumbers>> faces;
    PolygroupTable groups;
};

// Walks the blank-separated words of one line.
class Words {
public:
    explicit Words(std::string_view line) : rest(line) {}

    // The next word, or an empty view at the end of the line.
    std::string_view next()
    {
        const auto start = rest.find_first_not_of(BLANKS);
        if (start == std::string_view::npos) {
            rest = {};
            return {};
        }
        rest.remove_prefix(start);
        const auto end = std::min(rest.find_first_of(BLANKS), rest.size());
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        return word;
    }

    // Up to N floats; reading stops at the first missing or unreadable value, which stays 0 with every
    // value after it. A face mesh holds finite values only: "nan" or "inf" refuses the file.
    template <int N>
    glm::vec<N, float> floats()
    {
        glm::vec<N, float> values(0.0f);
        for (int i = 0; i < N; ++i) {
            const std::string_view word = next();
            const auto value = word.empty() ? std::nullopt : text::parseFloat(std::string(word));
            if (!value) {
                break;
            }
            if (!std::isfinite(*value)) {
                throw wn::exceptions::ModelLoadingException(NOT_FINITE);
            }
            values[i] = *value;
        }
        return values;
    }

private:
    static constexpr std::string_view BLANKS = " \t\r\v\f";
    std::string_view rest;
};

// A number of a face token as std::stoul reads it (its exception passes for a part that is not a
// number); 0 is no valid number.
std::uint64_t faceNumber(std::string const& part)
{
    const unsigned long number = std::stoul(part);
    if (number == 0) {
        throw wn::exceptions::ModelLoadingException(INDEX_OUT_OF_RANGE);
    }
    return number;
}

// "p", "p/t", "p//n" or "p/t/n".
FaceVertexNumbers parseFaceVertex(std::string_view token)
{
    std::string parts[3];
    std::size_t part = 0;
    for (const char c : token) {
        if (c == '/' && part < 2) {
            ++part;
        } else {
            parts[part] += c;
        }
    }
    return {faceNumber(parts[0]), parts[1].empty() ? 0 : faceNumber(parts[1]),
            parts[2].empty() ? 0 : faceNumber(parts[2])};
}

void readStatement(std::string const& line, ObjContent& content, std::string& group)
{
    Words words(line);
    const std::string_view keyword = words.next();
    if (keyword == "v") {
        content.positions.push_back(words.floats<3>());
    } else if (keyword == "vn") {
        content.normals.push_back(words.floats<3>());
    } else if (keyword == "vt") {
        content.uvs.push_back(words.floats<2>());
    } else if (keyword == "g" || keyword == "o") {
        const std::string_view name = words.next();
        if (!name.empty()) {
            group = name;
        }
    } else if (keyword == "f") {
        std::vector<FaceVertexNumbers> face;
        for (std::string_view token = words.next(); !token.empty(); token = words.next()) {
            face.push_back(parseFaceVertex(token));
        }
        content.groups[group].push_back(static_cast<std::uint32_t>(content.faces.size()));
        content.faces.push_back(std::move(face));
    }
}

// The 0-based index of a number in a list of `count` entries; a left-out number is the first entry.
std::uint32_t listIndex(std::uint64_t number, std::size_t count)
{
    if (number > count) {
        throw wn::exceptions::ModelLoadingException(INDEX_OUT_OF_RANGE);
    }
    return number == 0 ? 0 : static_cast<std::uint32_t>(number - 1);
}

// The entries of `list` that the face vertices refer to, one per face vertex in face order.
template <class Value, class NumberOf>
std::vector<Value> perFaceVertex(ObjContent const& content, std::vector<Value> const& list, NumberOf numberOf)
{
    std::vector<Value> values;
    for (auto const& face : content.faces) {
        for (FaceVertexNumbers const& vertex : face) {
            values.push_back(list[listIndex(numberOf(vertex), list.size())]);
        }
    }
    return values;
}

wn::geo::Mesh buildMesh(ObjContent const& content)
{
    wn::geo::MeshBuilder builder;
    for (glm::vec3 const& position : content.positions) {
        builder.addPoint(position);
    }
    std::vector<std::uint32_t> points;
    for (auto const& face : content.faces) {
        points.clear();
        for (FaceVertexNumbers const& vertex : face) {
            points.push_back(listIndex(vertex.point, content.positions.size()));
        }
        builder.addFace(points.begin(), points.end());
    }
    // Numbers of a list the file does not have are checked too: they point nowhere.
    for (auto const& face : content.faces) {
        for (FaceVertexNumbers const& vertex : face) {
            listIndex(vertex.uv, content.uvs.size());
            listIndex(vertex.normal, content.normals.size());
        }
    }
    if (!content.normals.empty()) {
        builder.setNormalsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED,
                                    perFaceVertex(content, content.normals, [](auto const& v) { return v.normal; }));
    }
    if (!content.uvs.empty()) {
        builder.setUvsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED,
                                perFaceVertex(content, content.uvs, [](auto const& v) { return v.uv; }));
    }
    return builder.mesh();
}

} // namespace

HModelGeo readObj(std::filesystem::path const& path)
{
    WN_LOG_DEBUG << "reading obj geometry from " << text::quoted(path);
    std::ifstream file;
    if (!text::openTextFile(path, file)) {
        WN_LOG_WARN << "failed to read obj geometry from " << text::quoted(path);
        throw wn::exceptions::ModelLoadingException("failed to read model geometry");
    }
    ObjContent content;
    HModelGeo face;
    try {
        std::string group;
        std::string line;
        while (std::getline(file, line)) {
            readStatement(line, content, group);
        }
        face.geo.addMesh(buildMesh(content));
    } catch (wn::exceptions::ModelLoadingException const& error) {
        WN_LOG_WARN << error.what() << " in obj geometry " << text::quoted(path);
        throw;
    }
    const std::size_t facesCount = face.geo.facesCount();
    buildMeshMasks(content.groups, facesCount, face.masks);
    if (!content.uvs.empty()) {
        face.uvSetNames.push_back("default uv");
    }
    return face;
}

} // namespace mw::geo
