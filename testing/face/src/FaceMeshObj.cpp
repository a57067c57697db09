// The OBJ writer of the test face meshes.
#include "face_testing/FaceMeshObj.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace face_testing {

namespace {

// One statement: the keyword and the vector's components.
template <int N>
void appendStatement(std::string& text, char const* keyword, glm::vec<N, float> const& values)
{
    // to_chars writes the shortest text that reads back to the same float, so vec3(1, 0.5, 0) with
    // "v" gives "v 1 0.5 0".
    text += keyword;
    for (int i = 0; i < N; ++i) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        text += ' ';
        text.append(buffer, result.ptr);
    }
    text += '\n';
}

} // namespace

std::string faceMeshObjText(FaceMeshData const& mesh)
{
    // Sections come in order: points, uvs of the first uv layer only, normals, then faces.
    std::string text = "# face mesh\n";
    for (glm::vec3 const& point : mesh.points) {
        appendStatement(text, "v", point);
    }
    const bool hasUvs = !mesh.uvLayers.empty();
    if (hasUvs) {
        for (glm::vec2 const& uv : mesh.uvLayers[0]) {
            appendStatement(text, "vt", uv);
        }
    }
    for (glm::vec3 const& normal : mesh.normals) {
        appendStatement(text, "vn", normal);
    }
    const bool hasNormals = !mesh.normals.empty();
    std::size_t corner = 0;
    for (std::size_t p = 0; p < mesh.polygons.size(); ++p) {
        // A group line is written only where the group name changes from the previous polygon;
        // when polygonGroups is not empty it needs one entry per polygon.
        if (!mesh.polygonGroups.empty() && (p == 0 || mesh.polygonGroups[p] != mesh.polygonGroups[p - 1])) {
            text += "g " + mesh.polygonGroups[p] + '\n';
        }
        text += 'f';
        for (const std::uint32_t point : mesh.polygons[p]) {
            // OBJ indices are 1-based.
            text += ' ' + std::to_string(point + 1);
            // This yields "p/t", "p/t/n" or "p//n" depending on which attributes exist.
            if (hasUvs || hasNormals) {
                text += '/';
            }
            if (hasUvs) {
                // Uvs are indexed by the running corner count, so the second triangle's first
                // corner (corner 3) refers to vt 4; the first uv layer therefore needs one uv per
                // corner in polygon order.
                text += std::to_string(corner + 1);
            }
            if (hasNormals) {
                // Per-point normals share the point's index; otherwise the corner count is used,
                // like the uvs.
                text += '/' + std::to_string((mesh.normalsPerPoint ? point : corner) + 1);
            }
            ++corner;
        }
        text += '\n';
    }
    return text;
}

// Same pattern as the FBX writer: build the whole text, write it, and check the stream after
// closing.
void writeFaceMeshObj(std::filesystem::path const& path, FaceMeshData const& mesh)
{
    const std::string text = faceMeshObjText(mesh);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace face_testing
