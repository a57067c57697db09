// The synthetic face data: faces per mesh number, what is defined on them, and the face-data folder.
#include "face_testing/SyntheticFaceData.h"

#include "face_testing/DataFiles.h"
#include "face_testing/FaceMeshFbx.h"
#include "face_testing/FaceMeshObj.h"
#include "face_testing/NnModels.h"
#include "face_testing/PatchFiles.h"
#include "face_testing/TextFile.h"
#include "mw/FaceModelVersion.h"
#include "mw/geo/HModelGeo.h"
#include "mw/model/ModelFile.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>

namespace face_testing {
namespace {

// Written beside the hash of each mesh's last UV layer in its uv_set_names csv, unless that mesh
// is the one set by meshWithoutTextureUvSet.
constexpr char const* TEXTURE_UV_SET_NAME = "vovadav";
// Landmark count per mesh, laid out in the constructor as a 17 × 4 lattice (17 · 4 = 68), each
// landmark holding five weighted surface points.
constexpr std::size_t LANDMARKS = 68;
// Preset pin count per mesh, laid out as a 7 × 4 lattice (7 · 4 = 28).
constexpr std::size_t PRESET_PINS = 28;
// Pin i is listed under view type i % 5, and pins with i divisible by 3 are also listed under (i +
// 2) % 5.
constexpr std::size_t VIEW_TYPES = 5;
// Replaces regularizationDivisor in the options copy written to the *_tracking_options.dat files.
constexpr float TRACKING_DIVISOR = 30.0f;

// Exact in binary, each adding up to 1.
constexpr glm::vec3 BARYCENTRICS[] = {
    {0.5f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.25f}, {0.25f, 0.25f, 0.5f}, {0.125f, 0.375f, 0.5f}, {0.625f, 0.125f, 0.25f}};
// Paired by index with BARYCENTRICS for the five surface points of a landmark; 0.5 + 4 · 0.125 =
// 1.
constexpr float LANDMARK_WEIGHTS[] = {0.5f, 0.125f, 0.125f, 0.125f, 0.125f};

// The master mesh of the group of every mesh number of the table.
std::map<std::int32_t, std::int32_t> masterMeshes()
{
    // Keyed by mesh number, so the map comes out ascending, and emplace keeps the first master if
    // a mesh number repeats in the table.
    std::map<std::int32_t, std::int32_t> masters;
    for (mw::FaceModelVersion const& version : mw::ALL_FACE_VERSIONS) {
        masters.emplace(version.meshNumber, mw::getMasterVersion(version.group).meshNumber);
    }
    return masters;
}

// The base position of a grid point, in units of the face's width and height from its lower left corner.
glm::dvec2 gridPosition(std::uint32_t columns, std::uint32_t rows, std::size_t point)
{
    // Points are numbered row by row, with columns + 1 points per row; for example, columns 4,
    // rows 2 and point 7 give column 2 and row 1, so (0.5, 0.5).
    const auto column = static_cast<double>(point % (columns + 1));
    const auto row = static_cast<double>(point / (columns + 1));
    return {column / columns, row / rows};
}

// Moves a 0 … 1 grid position to coordinates centred on the face, so (0.5, 0.5) becomes (0, 0) and
// x spans ±WIDTH / 2.
glm::dvec2 faceCoordinates(glm::dvec2 gridPosition)
{
    return {SyntheticFace::WIDTH * (gridPosition.x - 0.5), SyntheticFace::HEIGHT * (gridPosition.y - 0.5)};
}

// Since face y runs from -HEIGHT / 2 to HEIGHT / 2, the neck is the lowest fifth of the face,
// which is grid y below 0.2.
bool inNeck(glm::dvec2 xy)
{
    return xy.y < -0.3 * SyntheticFace::HEIGHT;
}

std::string groupOfCell(glm::dvec2 centre)
{
    // The neck test runs first, so a centre that also falls in an eye box is still grouped as
    // neck.
    if (inNeck(centre)) {
        return "Neck";
    }
    // Two boxes mirrored about x = 0, with |x| between 2 and 5 and y between 2 and 4, in face
    // coordinates.
    if (std::abs(std::abs(centre.x) - 3.5) < 1.5 && std::abs(centre.y - 3.0) < 1.0) {
        return "Eyes";
    }
    return "Face";
}

// The triangle of the cell at a position of the grid (both in 0 … 1), lower or upper.
wn::geo::SurfacePoint cellSurfacePoint(FaceMeshGrid const& grid, glm::dvec2 at, bool upper, glm::vec3 bar)
{
    // The clamp keeps a position of exactly 1 in the last cell; for example, with 4 columns, at.x
    // = 1 gives 4, which becomes 3.
    const auto column = std::min(static_cast<std::uint32_t>(at.x * grid.columns), grid.columns - 1);
    const auto row = std::min(static_cast<std::uint32_t>(at.y * grid.rows), grid.rows - 1);
    // a is the cell's lower-left point, and b, one row up and one column right, is its
    // upper-right; with 4 columns, the cell at column 1, row 0 has a = 1, b = 7 and upper-left 6.
    const std::uint32_t a = row * (grid.columns + 1) + column;
    const std::uint32_t b = a + grid.columns + 2;
    return upper ? wn::geo::SurfacePoint{bar, {a, b, a + grid.columns + 1}} : wn::geo::SurfacePoint{bar, {a, a + 1, b}};
}

template <class T>
std::string numberText(T value)
{
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back to the same value; 64
    // chars hold any integer or float.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string surfacePointText(wn::geo::SurfacePoint const& point)
{
    // Gives six comma-separated values, the three point ids and then the three barycentrics, with
    // no trailing comma.
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += numberText(point.pointIds[i]) + ',';
    }
    for (int i = 0; i < 3; ++i) {
        text += numberText(point.bar[i]) + (i < 2 ? "," : "");
    }
    return text;
}

std::string optionsText(mw::model::HModelOptions const& options)
{
    // The layout is a header line with the divisor, the count of activation functions, one line of
    // their codes, one line of argument groups (with no count before it), then the count of
    // regularization terms and one line per term.
    std::string text = "MFE4 " + numberText(options.regularizationDivisor) + '\n' +
        numberText(options.activationFunctions.size()) + '\n';
    for (std::uint64_t code : options.activationFunctions) {
        text += numberText(code) + ' ';
    }
    text += '\n';
    for (std::uint64_t group : options.argumentGroups) {
        text += numberText(group) + ' ';
    }
    text += '\n' + numberText(options.regularizations.size()) + '\n';
    for (auto const& term : options.regularizations) {
        text += numberText(term.firstArgument) + ' ' + numberText(term.secondArgument) + ' ' +
            numberText(term.function) + ' ' + numberText(term.weight) + '\n';
    }
    return text;
}

// A binary PGM whose last row is the map's row 0.
std::string pgmBytes(cv::Mat_<uchar> const& map)
{
    // The header gives width, height and a maximum value of 255, followed by one byte per pixel.
    std::string bytes = "P5\n" + std::to_string(map.cols) + ' ' + std::to_string(map.rows) + "\n255\n";
    // Rows are written bottom-up, so the map's row 0 ends up as the image's last row.
    for (int row = map.rows - 1; row >= 0; --row) {
        bytes.append(reinterpret_cast<char const*>(map.ptr(row)), static_cast<std::size_t>(map.cols));
    }
    return bytes;
}

// Three regions: the face's surroundings, an ellipse for the face and a band for the lips.
cv::Mat_<uchar> regionMapOf(int size)
{
    // Zero marks the surroundings; pixels inside the ellipse become 1, or 2 in the lip band.
    cv::Mat_<uchar> map(size, size, uchar{0});
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            // Pixel centres shifted into -0.5 … 0.5 on both axes.
            const double u = (column + 0.5) / size - 0.5;
            const double v = (row + 0.5) / size - 0.5;
            // The ellipse has semi-axes of 0.4 in u (√0.16) and about 0.447 in v (√0.2).
            if (u * u / 0.16 + v * v / 0.2 < 1.0) {
                // The lip band covers v in (-0.3, -0.2) and |u| < 0.15; its corners give 0.0225 /
                // 0.16 + 0.0625 / 0.2 ≈ 0.45 < 1, so the whole band lies inside the ellipse.
                map(row, column) = std::abs(v + 0.25) < 0.05 && std::abs(u) < 0.15 ? 2 : 1;
            }
        }
    }
    return map;
}

// A texture basis on the face: a colour per point, smooth colour changes as mods, the neck left out.
mw::model::TextureModel textureBasisOf(SyntheticFace const& face, std::size_t mods, unsigned seed)
{
    // Seeded, so one seed gives the same bumps on the same standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> centre(-6.0, 6.0);
    std::normal_distribution<double> colour(0.0, 0.1);
    // Each mod is one bump: a centre in face coordinates in [-6, 6) and a random colour direction.
    std::vector<std::pair<glm::dvec2, glm::dvec3>> bumps;
    for (std::size_t j = 0; j < mods; ++j) {
        bumps.push_back({{centre(random), centre(random)}, {colour(random), colour(random), colour(random)}});
    }
    std::vector<bool> mask;
    std::vector<glm::dvec3> means;
    std::vector<std::vector<glm::dvec3>> modsPerPoint;
    for (auto p = face.geo().pBegin(); p != face.geo().pEnd(); ++p) {
        const glm::dvec2 xy(p->x, p->y);
        // Neck points are masked out of the basis.
        mask.push_back(!inNeck(xy));
        // Red runs 0.5 … 0.7 across the width, green 0.4 … 0.5 up the height, and blue stays at
        // 0.35.
        means.emplace_back(0.6 + 0.2 * xy.x / SyntheticFace::WIDTH, 0.45 + 0.1 * xy.y / SyntheticFace::HEIGHT, 0.35);
        std::vector<glm::dvec3> pointMods;
        for (auto const& [at, direction] : bumps) {
            const glm::dvec2 d = xy - at;
            // Gaussian falloff; at distance 8 from a bump's centre, the weight is exp(-64 / 32) ≈
            // 0.135 of its colour.
            pointMods.push_back(std::exp(-glm::dot(d, d) / 32.0) * direction);
        }
        modsPerPoint.push_back(std::move(pointMods));
    }
    return mw::model::TextureModel(mask, means, modsPerPoint);
}

} // namespace

// One per mesh number, built entirely by the constructor; patches stays null for meshes whose
// versions have no patch data.
struct SyntheticFaceData::Mesh {
    FaceMeshGrid grid;
    std::unique_ptr<SyntheticFace> face;
    FaceMeshData data;
    mw::geo::PolygroupTable polygroups;
    mw::geo::LandmarksMarkup landmarks;
    mw::geo::PinsMarkup presetPins;
    LipLists lips;
    std::unique_ptr<SyntheticFacePatches> patches; // meshes of versions with patch data
};

// Only the expression base offset differs from a default-constructed shape.
SyntheticFaceShape FaceDataOptions::defaultShape()
{
    SyntheticFaceShape shape;
    shape.expressionBaseOffset = 0.3;
    return shape;
}

// A copy of the options that differs only in its regularization divisor.
mw::model::HModelOptions trackingOptionsOf(mw::model::HModelOptions const& options)
{
    mw::model::HModelOptions tracking = options;
    tracking.regularizationDivisor = TRACKING_DIVISOR;
    return tracking;
}

// Mesh numbers come out ascending and once each, taken from the version table without building any
// mesh.
std::vector<std::int32_t> SyntheticFaceData::meshNumbers()
{
    std::vector<std::int32_t> numbers;
    for (auto const& [mesh, master] : masterMeshes()) {
        numbers.push_back(mesh);
    }
    return numbers;
}

// Every mesh is built first, then texture bases and region maps; that order matters because the
// later loop reads master faces through face().
SyntheticFaceData::SyntheticFaceData(FaceDataOptions options) : options_(std::move(options))
{
    const auto masters = masterMeshes();
    // The master numbers are sorted, and the rank of a mesh's master among them offsets its seed;
    // for example, with masters {10, 20}, the meshes of the group whose master is 20 add 1 to the
    // seed.
    std::set<std::int32_t> masterNumbers;
    for (auto const& [mesh, master] : masters) {
        masterNumbers.insert(master);
    }
    std::set<std::int32_t> patchMeshes;
    for (mw::FaceModelVersion const& version : mw::ALL_FACE_VERSIONS) {
        // A negative id marks a version without patch data.
        if (version.patchesVersion.getId() >= 0) {
            patchMeshes.insert(version.meshNumber);
        }
    }

    for (auto const& [number, master] : masters) {
        auto mesh = std::make_unique<Mesh>();
        // Every mesh number in the table needs a grid in the options, or construction throws.
        const auto grid = options_.meshGrids.find(number);
        if (grid == options_.meshGrids.end()) {
            throw std::invalid_argument("synthetic face data: no grid for mesh " + std::to_string(number));
        }
        mesh->grid = grid->second;
        SyntheticFaceShape shape = options_.faceShape;
        shape.columns = mesh->grid.columns;
        shape.rows = mesh->grid.rows;
        // Meshes of one group get the same seed, so they differ only in their grids.
        shape.seed += static_cast<unsigned>(std::distance(masterNumbers.begin(), masterNumbers.find(master)));
        mesh->face = std::make_unique<SyntheticFace>(shape);

        // The file's mesh: triangles with their normals, UV layers per corner and groups.
        wn::geo::Geo const& geo = mesh->face->geo();
        FaceMeshData& data = mesh->data;
        // Points are stored once; normals and UVs are stored per polygon corner in polygon order,
        // so those vectors have one entry per corner.
        data.points = geo.geoVertices();
        // FBX gets two UV layers and other formats one; write() treats the last layer as the
        // texture set.
        data.uvLayers.resize(options_.meshFormat == MeshFileFormat::Fbx ? 2 : 1);
        for (std::size_t f = 0; f < geo.facesCount(); ++f) {
            const auto indices = geo.mesh(0).face(f);
            std::vector<std::uint32_t> polygon(indices.begin(), indices.end());
            // One flat normal for the whole polygon, from (p1 - p0) × (p2 - p0), copied to each of
            // its corners.
            const glm::vec3 normal = glm::normalize(glm::cross(data.points[polygon[1]] - data.points[polygon[0]],
                                                               data.points[polygon[2]] - data.points[polygon[0]]));
            glm::dvec2 centre(0.0);
            for (const std::uint32_t point : polygon) {
                // A corner's UV is its point's grid position, with the point index taken as its
                // grid index.
                const glm::dvec2 uv = gridPosition(mesh->grid.columns, mesh->grid.rows, point);
                data.normals.push_back(normal);
                data.uvLayers[0].push_back(glm::vec2(uv));
                if (data.uvLayers.size() > 1) {
                    // The second layer squeezes the UVs into 0.1 … 0.9 and flips v; for example,
                    // (0, 0) becomes (0.1, 0.9).
                    data.uvLayers[1].push_back(glm::vec2(0.1 + 0.8 * uv.x, 0.9 - 0.8 * uv.y));
                }
                // The polygon's centre is the mean of its corners in face coordinates, and it
                // picks the polygon's group.
                centre += faceCoordinates(uv) / static_cast<double>(polygon.size());
            }
            data.polygonGroups.push_back(groupOfCell(centre));
            // Per group, face indices are appended in ascending order, while polygonGroups keeps
            // the per-face name for the csv.
            mesh->polygroups[data.polygonGroups.back()].push_back(static_cast<std::uint32_t>(f));
            data.polygons.push_back(std::move(polygon));
        }

        // Markup on lattices over the middle of the face.
        for (std::size_t i = 0; i < LANDMARKS; ++i) {
            // The x values run from 0.2 to 0.8 in 16 steps and y from 0.25 to 0.75 in 3 steps; for
            // example, i = 20 gives (0.3125, ≈0.4167).
            const glm::dvec2 at(0.2 + 0.6 * static_cast<double>(i % 17) / 16.0,
                                0.25 + 0.5 * static_cast<double>(i / 17) / 3.0);
            // All five points lie in one cell; odd k uses the upper triangle and even k the lower
            // one.
            for (std::size_t k = 0; k < 5; ++k) {
                mesh->landmarks.points[k].push_back(cellSurfacePoint(mesh->grid, at, k % 2 == 1, BARYCENTRICS[k]));
                mesh->landmarks.weights[k].push_back(LANDMARK_WEIGHTS[k]);
            }
        }
        // Pins sit on a 7 × 4 lattice with x and y both running from 0.2 to 0.8.
        for (std::size_t i = 0; i < PRESET_PINS; ++i) {
            const glm::dvec2 at(0.2 + 0.6 * static_cast<double>(i % 7) / 6.0,
                                0.2 + 0.6 * static_cast<double>(i / 7) / 3.0);
            mesh->presetPins.pins.push_back(
                {cellSurfacePoint(mesh->grid, at, i % 2 == 0, BARYCENTRICS[i % 5]), i % 2 == 1});
            mesh->presetPins.viewTypePins[i % VIEW_TYPES].push_back(i);
            if (i % 3 == 0) {
                // Since (i + 2) % 5 differs from i % 5, no pin is listed twice under one type; for
                // example, pin 3 goes under types 3 and 0.
                mesh->presetPins.viewTypePins[(i + 2) % VIEW_TYPES].push_back(i);
            }
        }

        // The first row of points at or above the mouth line, and the row below, across the mouth.
        const std::uint32_t upperRow =
            static_cast<std::uint32_t>(std::ceil((0.5 - 5.0 / SyntheticFace::HEIGHT) * mesh->grid.rows));
        // Row 0's points give each column's x, which every row shares; the mouth line sits at face
        // y = -5, so with a fraction of 0.25 and 10 rows, upperRow is 3 and the lower lip row is
        // 2.
        for (std::uint32_t column = 0; column <= mesh->grid.columns; ++column) {
            const double x = faceCoordinates(gridPosition(mesh->grid.columns, mesh->grid.rows, column)).x;
            // Only columns within 3.5 of the face's centre line count as mouth.
            if (std::abs(x) <= 3.5) {
                // Point index is row · (columns + 1) + column.
                mesh->lips.upper.push_back(upperRow * (mesh->grid.columns + 1) + column);
                mesh->lips.lower.push_back((upperRow - 1) * (mesh->grid.columns + 1) + column);
            }
        }

        if (patchMeshes.contains(number)) {
            // Meshes with at least 500 points get a 3 × 3 patch grid, others 2 × 2.
            const std::uint32_t parts = geo.pointsCount() >= 500 ? 3 : 2;
            mesh->patches = std::make_unique<SyntheticFacePatches>(*mesh->face, parts, parts);
        }
        meshes_.emplace(number, std::move(mesh));
    }

    for (mw::FaceModelVersion const& version : mw::ALL_FACE_VERSIONS) {
        const std::int32_t master = mw::getMasterVersion(version.group).meshNumber;
        // Shared numbers are built once, by the first version that uses them; the seed adds the
        // master's mesh number, not its rank.
        if (version.textureBasisNumber >= 0 && !textureBases_.contains(version.textureBasisNumber)) {
            textureBases_.emplace(version.textureBasisNumber,
                                  textureBasisOf(face(master), options_.textureBasisMods,
                                                 options_.faceShape.seed + static_cast<unsigned>(master)));
        }
        if (!regionMaps_.contains(version.textureNumber)) {
            // The side is 32 + 16 · (number - 100), so texture 100 gives 32 and texture 102 gives
            // 64.
            regionMaps_.emplace(version.textureNumber, regionMapOf(32 + 16 * (version.textureNumber - 100)));
        }
    }
}

// Defaulted here, where Mesh is complete, as the unique_ptr<Mesh> values need for their deleter.
SyntheticFaceData::~SyntheticFaceData() = default;

// Every per-mesh accessor goes through this lookup, so an unknown number throws invalid_argument.
SyntheticFaceData::Mesh const& SyntheticFaceData::mesh(std::int32_t meshNumber) const
{
    const auto found = meshes_.find(meshNumber);
    if (found == meshes_.end()) {
        throw std::invalid_argument("synthetic face data: no mesh " + std::to_string(meshNumber));
    }
    return *found->second;
}

SyntheticFace const& SyntheticFaceData::face(std::int32_t meshNumber) const
{
    return *mesh(meshNumber).face;
}

FaceMeshData const& SyntheticFaceData::meshData(std::int32_t meshNumber) const
{
    return mesh(meshNumber).data;
}

mw::geo::PolygroupTable const& SyntheticFaceData::polygroups(std::int32_t meshNumber) const
{
    return mesh(meshNumber).polygroups;
}

mw::geo::LandmarksMarkup const& SyntheticFaceData::landmarks(std::int32_t meshNumber) const
{
    return mesh(meshNumber).landmarks;
}

mw::geo::PinsMarkup const& SyntheticFaceData::presetPins(std::int32_t meshNumber) const
{
    return mesh(meshNumber).presetPins;
}

LipLists const& SyntheticFaceData::lips(std::int32_t meshNumber) const
{
    return mesh(meshNumber).lips;
}

// Throws as well when the mesh exists but its versions carry no patch data.
SyntheticFacePatches const& SyntheticFaceData::patches(std::int32_t meshNumber) const
{
    Mesh const& found = mesh(meshNumber);
    if (!found.patches) {
        throw std::invalid_argument("synthetic face data: no patches on mesh " + std::to_string(meshNumber));
    }
    return *found.patches;
}

mw::model::TextureModel const& SyntheticFaceData::textureBasis(std::int32_t number) const
{
    // at throws out_of_range for unknown numbers, which includes the negative ones that are never
    // stored.
    return textureBases_.at(number);
}

cv::Mat_<uchar> const& SyntheticFaceData::regionMap(std::int32_t textureNumber) const
{
    return regionMaps_.at(textureNumber);
}

std::filesystem::path SyntheticFaceData::write(std::filesystem::path const& root) const
{
    const std::filesystem::path folder = root / "face_data";
    std::filesystem::create_directories(folder);
    std::set<std::string> written;
    // Records each name it hands out; that record stops shared model files being written twice and
    // lets faults be checked against it.
    const auto path = [&](std::string const& name) {
        written.insert(name);
        return folder / name;
    };

    for (auto const& [number, mesh] : meshes_) {
        const std::string m = std::to_string(number);
        if (options_.meshFormat == MeshFileFormat::Fbx) {
            writeFaceMeshFbx(path("mesh" + m + ".fbx"), mesh->data);
        } else {
            writeFaceMeshObj(path("mesh" + m + ".obj"), mesh->data);
        }

        std::string polygroups;
        for (std::size_t f = 0; f < mesh->data.polygonGroups.size(); ++f) {
            // Faces are numbered from 1 in this file.
            polygroups += std::to_string(f + 1) + ',' + mesh->data.polygonGroups[f] + '\n';
        }
        writeTextFile(path("polygroups" + m + ".csv"), polygroups);

        // The last UV set carries the texture; the others are named by their ordinal.
        std::string uvNames;
        // There is always at least one layer, so this index is valid.
        const std::size_t textureSet = mesh->data.uvLayers.size() - 1;
        if (options_.meshWithoutTextureUvSet != number) {
            // The texture set is listed by the hash of its UVs.
            uvNames += mw::geo::calculateUvHash(mesh->data.uvLayers[textureSet]) + ',' + TEXTURE_UV_SET_NAME + '\n';
        }
        for (std::size_t set = 0; set < textureSet; ++set) {
            // Every other set gets a line "i,standard i".
            uvNames += std::to_string(set) + ",standard " + std::to_string(set) + '\n';
        }
        writeTextFile(path("uv_set_names" + m + ".csv"), uvNames);

        std::string landmarks;
        // One line per landmark, holding five groups of six surface values plus a weight, 35
        // fields in all.
        for (std::size_t i = 0; i < LANDMARKS; ++i) {
            for (std::size_t k = 0; k < 5; ++k) {
                landmarks += surfacePointText(mesh->landmarks.points[k][i]) + ',' +
                    numberText(mesh->landmarks.weights[k][i]) + (k < 4 ? "," : "\n");
            }
        }
        writeTextFile(path("landmarks" + m + ".csv"), landmarks);

        // Turns the per-type lists into per-pin lists, so each pin's types come out ascending.
        std::vector<std::vector<std::size_t>> pinViewTypes(PRESET_PINS);
        for (std::size_t type = 0; type < VIEW_TYPES; ++type) {
            for (const std::uint64_t pin : mesh->presetPins.viewTypePins[type]) {
                pinViewTypes[pin].push_back(type);
            }
        }
        std::string pins;
        for (std::size_t i = 0; i < PRESET_PINS; ++i) {
            // Each line is the flag, then the surface point, then the pin's view types.
            pins += std::string(mesh->presetPins.pins[i].flag ? "1," : "0,") +
                surfacePointText(mesh->presetPins.pins[i].point);
            for (const std::size_t type : pinViewTypes[i]) {
                pins += ',' + std::to_string(type);
            }
            pins += '\n';
        }
        writeTextFile(path("presetpins" + m + ".csv"), pins);

        for (auto const& [side, indices] :
             {std::pair("upper", &mesh->lips.upper), std::pair("lower", &mesh->lips.lower)}) {
            std::string text;
            for (const std::uint32_t index : *indices) {
                text += std::to_string(index) + '\n';
            }
            writeTextFile(path("mesh" + m + "_" + side + "_lip_vertices.csv"), text);
        }
    }

    // Versions often share model numbers; each named file is written once, from the master face of
    // the version's group.
    for (mw::FaceModelVersion const& version : mw::ALL_FACE_VERSIONS) {
        SyntheticFace const& master = face(mw::getMasterVersion(version.group).meshNumber);
        const std::string identity = "mf_mods" + std::to_string(version.identityModsNumber);
        if (!written.contains(identity + ".dat")) {
            master.identityModel().saveMods(path(identity + ".dat"), mw::model::ModsTypes::MF02);
            writeTextFile(path(identity + "_description.dat"),
                          "MFE3 " + numberText(master.identityModel().piecewiseLinearArgsCount()) + ' ' +
                              numberText(master.identityModel().modsByPiecewiseLinearArg()) + '\n');
            writeTextFile(path(identity + "_options.dat"), optionsText(master.identityOptions()));
            writeTextFile(path(identity + "_tracking_options.dat"),
                          optionsText(trackingOptionsOf(master.identityOptions())));
        }
        const std::string expression = "mw_mods" + std::to_string(version.expressionModsNumber);
        if (!written.contains(expression + ".dat")) {
            master.expressionModel().saveMods(path(expression + ".dat"), mw::model::ModsTypes::MF02);
            master.expressionModel().saveBaseOffset(path(expression + "_mesh_offset.obj"));
            writeTextFile(path(expression + "_description.dat"), "MFE3 0 0\n");
            writeTextFile(path(expression + "_options.dat"), optionsText(master.expressionOptions()));
            writeTextFile(path(expression + "_tracking_options.dat"),
                          optionsText(trackingOptionsOf(master.expressionOptions())));
        }
        const std::string texture = "tex" + std::to_string(version.textureNumber) + ".pgm";
        if (!written.contains(texture)) {
            // The texture is the region map as a flipped PGM.
            writeFileBytes(path(texture), pgmBytes(regionMap(version.textureNumber)));
        }
        const std::string basis = "tb_mods" + std::to_string(version.textureBasisNumber) + ".dat";
        // Versions with a negative basis number write no basis.
        if (version.textureBasisNumber >= 0 && !written.contains(basis)) {
            textureBasis(version.textureBasisNumber).save(path(basis));
        }
        const std::int32_t patchId = version.patchesVersion.getId();
        const std::string patches = "mf_patch_mods" + std::to_string(patchId) + ".dat";
        if (patchId >= 0 && !written.contains(patches)) {
            // Types at or after TYPE_110 get overlap weights in the patch file.
            const bool overlapWeights = version.patchesVersion.type >= mw::model::PatchesVersion::TYPE_110;
            const std::string bytes =
                patchFileBytes(this->patches(version.meshNumber).patches(), overlapWeights, mw::model::faceSecrets());
            writeFileBytes(path(patches), bytes);
            if (options_.withExpressionPatches) {
                // The same bytes are written again under the expression patch name.
                writeFileBytes(path("mw_patch_mods" + std::to_string(patchId) + ".dat"), bytes);
            }
        }
    }

    if (options_.withNnModels) {
        // These files go under root, not the folder, and are not recorded, so they cannot be
        // faulted.
        writeNnModelFiles(root);
    }

    // Faults run after everything is written; a name that was never written throws.
    for (auto const& [name, fault] : options_.faults) {
        if (!written.contains(name)) {
            throw std::invalid_argument("synthetic face data: no file " + name + " to fault");
        }
        if (fault == FileFault::Missing) {
            std::filesystem::remove(folder / name);
        } else {
            const std::string bytes = readFileBytes(folder / name);
            // Any other fault keeps the first half of the bytes, rounded down, so 101 bytes become
            // 50.
            writeFileBytes(folder / name, bytes.substr(0, bytes.size() / 2));
        }
    }
    return folder;
}

} // namespace face_testing
