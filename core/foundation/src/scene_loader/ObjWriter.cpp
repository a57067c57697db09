// OBJ text export of a geometry.
#include "scene_loader/SceneLoader.h"

#include "wn/geo/AttributeType.h"

#include <boost/filesystem/fstream.hpp>

#include <charconv>
#include <string>

namespace scene_loader {
namespace {

// Six significant digits in general notation, whatever the process locale: trailing zeros dropped,
// exponent form below 1e-4 and from 1e6 on (1.23457e+06, 1e-05, -0).
void appendNumber(std::string& out, float value)
{
    // std::to_chars writes no terminator, so the returned end pointer bounds what is appended; 32
    // bytes are more than the longest float text at six significant digits in general form.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

// Writes every position, then every UV, then every normal, then the faces. OBJ indices are 1-based
// and count across the whole file, so each face index is the mesh-local index plus the count of
// that kind already written plus one. For example, with pointBase 8, local point 0 is written as
// 9.
void appendMesh(std::string& out, const wn::geo::Mesh& mesh, std::size_t pointBase, std::size_t uvBase,
                std::size_t normalBase)
{
    for (auto p = mesh.pBegin(); p != mesh.pEnd(); ++p) {
        out += "v ";
        appendNumber(out, p->x);
        out += ' ';
        appendNumber(out, p->y);
        out += ' ';
        appendNumber(out, p->z);
        out += '\n';
    }
    for (auto uv = mesh.uvBegin(); uv != mesh.uvEnd(); ++uv) {
        out += "vt ";
        appendNumber(out, uv->x);
        out += ' ';
        appendNumber(out, uv->y);
        out += '\n';
    }
    for (auto n = mesh.nBegin(); n != mesh.nEnd(); ++n) {
        out += "vn ";
        appendNumber(out, n->x);
        out += ' ';
        appendNumber(out, n->y);
        out += ' ';
        appendNumber(out, n->z);
        out += '\n';
    }
    // The face format is chosen once per mesh from its attributes, so every corner of the mesh has
    // the same shape.
    const bool hasUvs = mesh.uvsAttribute() != wn::geo::AttributeType::NONE;
    const bool hasNormals = mesh.normalsAttribute() != wn::geo::AttributeType::NONE;
    for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
        out += 'f';
        for (std::size_t c = 0; c < mesh.faceSize(f); ++c) {
            out += ' ';
            out += std::to_string(pointBase + mesh.facePoint(f, c) + 1);
            if (hasUvs) {
                out += '/';
                out += std::to_string(uvBase + mesh.uvIdx(f, c) + 1);
            }
            if (hasNormals) {
                // Gives "p/t/n" when UVs exist and "p//n" when they do not; with neither, a corner
                // is just "p".
                out += hasUvs ? "/" : "//";
                out += std::to_string(normalBase + mesh.normalIdx(f, c) + 1);
            }
        }
        out += '\n';
    }
}

} // namespace

// Returns false when the file cannot be opened or a write fails; meshes are written in order, with
// running counts so that later meshes index past earlier ones.
bool writeGeoAsObj(const wn::geo::Geo& geo, const boost::filesystem::path& path)
{
    boost::filesystem::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file)
        return false;
    file << "# Created by Corvane\n";
    std::size_t points = 0, uvs = 0, normals = 0;
    std::string text;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const wn::geo::Mesh& mesh = geo.mesh(m);
        // One buffer is reused per mesh, so memory holds only the current mesh's text.
        text.clear();
        appendMesh(text, mesh, points, uvs, normals);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The counts grow only after the mesh is written, so they serve as the next mesh's bases:
        // a first mesh of 4 points makes the second mesh's point 0 appear as 5.
        points += mesh.pointsCount();
        uvs += mesh.uvsCount();
        normals += mesh.normalsCount();
    }
    // Flushing before the check makes a write error that happens on the last buffer count too.
    file.flush();
    const bool written = !file.fail();
    file.close();
    return written;
}

} // namespace scene_loader
