// The face-mesh description of the test writers.
#include "face_testing/FaceMesh.h"

namespace face_testing {

// The sum of the polygon sizes. gridFaceMesh writes one normal and one UV per corner, so this
// equals the length of its normals and of each UV layer.
std::size_t FaceMeshData::cornersCount() const
{
    std::size_t count = 0;
    for (auto const& polygon : polygons) {
        count += polygon.size();
    }
    return count;
}

// Inner lists are printed with an empty name, so each polygon and each UV layer appears as a
// nested " { … }" on its own line.
std::ostream& operator<<(std::ostream& out, FaceMeshData const& mesh)
{
    const auto list = [&](char const* name, auto const& values, auto print) {
        out << name << " {";
        for (auto const& value : values) {
            out << ' ';
            print(value);
        }
        out << " }\n";
    };
    const auto vector = [&](auto const& value) {
        out << '(';
        // length() is the glm vector's component count, so the same lambda prints 2- and
        // 3-component values.
        for (int i = 0; i < value.length(); ++i) {
            out << (i == 0 ? "" : ", ") << value[i];
        }
        out << ')';
    };
    list("points", mesh.points, vector);
    list("polygons", mesh.polygons, [&](auto const& polygon) { list("", polygon, [&](auto p) { out << p; }); });
    list(mesh.normalsPerPoint ? "normals per point" : "normals", mesh.normals, vector);
    list("uv layers", mesh.uvLayers, [&](auto const& layer) { list("", layer, vector); });
    list("groups", mesh.polygonGroups, [&](auto const& group) { out << '"' << group << '"'; });
    return out;
}

// The points are (columns + 1) × (rows + 1) integer positions, row by row. Each quad lists its
// corners counterclockwise seen from +z: with 2 columns, cell 0 is 0, 1, 4, 3. The UVs are
// x/columns and y/rows, so they span 0 to 1.
FaceMeshData gridFaceMesh(std::uint32_t columns, std::uint32_t rows)
{
    FaceMeshData mesh;
    for (std::uint32_t y = 0; y <= rows; ++y) {
        for (std::uint32_t x = 0; x <= columns; ++x) {
            mesh.points.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
        }
    }
    mesh.uvLayers.resize(1);
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint32_t corner = y * (columns + 1) + x;
            mesh.polygons.push_back({corner, corner + 1, corner + columns + 2, corner + columns + 1});
            for (const std::uint32_t point : mesh.polygons.back()) {
                mesh.normals.emplace_back(0.0f, 0.0f, 1.0f);
                mesh.uvLayers[0].emplace_back(mesh.points[point].x / static_cast<float>(columns),
                                              mesh.points[point].y / static_cast<float>(rows));
            }
        }
    }
    return mesh;
}

} // namespace face_testing
