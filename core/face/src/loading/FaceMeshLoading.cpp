// The face mesh of a version with its masks, UV-set names and markup.
#include "FaceMeshLoading.h"

#include "logging/Logging.h"
#include "mw/geo/Markup.h"
#include "mw/geo/MeshFiles.h"
#include "mw/geo/MeshMask.h"
#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

namespace mw::detail {
namespace {

// The text of an exception in a warning; one without text reads "(null)".
char const* warningText(std::exception const& error)
{
    char const* text = error.what();
    return text != nullptr && *text != '\0' ? text : "(null)";
}

// Optional data: what the reader gives, or, when it cannot read the file, the warning and `target` as it
// was (the mesh file's masks; empty markup).
template <class T, class Read>
void readOptional(T& target, char const* warning, Read read)
{
    try {
        target = read();
    } catch (wn::exceptions::ModelLoadingException const& error) {
        WN_LOG_WARN << warning << warningText(error);
    }
}

void addMasksInfo(geo::HModelGeo& mesh, std::filesystem::path const& path)
{
    readOptional(mesh.masks, "loading face Polygroups failed. ",
                 [&] { return geo::readPolygroups(path, mesh.geo.facesCount()); });
}

void addLandmarksMarkupInfo(geo::HModelGeo& mesh, std::filesystem::path const& path)
{
    readOptional(mesh.landmarks, "landmark vertices loading failed. ",
                 [&] { return geo::readLandmarksMarkup(path, mesh.geo.pointsCount()); });
}

void addPresetPinsInfo(geo::HModelGeo& mesh, std::filesystem::path const& path)
{
    readOptional(mesh.presetPins, "preset pins loading failed. ",
                 [&] { return geo::readPinsMarkup(path, mesh.geo.pointsCount()); });
}

} // namespace

geo::HModelGeo loadMesh(std::int32_t meshNumber, std::filesystem::path const& folder, bool uvSetNames, bool landmarks,
                        bool presetPins)
{
    const std::string number = std::to_string(meshNumber);
    const std::filesystem::path fbx = folder / ("mesh" + number + ".fbx");
    std::error_code error;
    const bool inFbx = std::filesystem::is_regular_file(fbx, error);
    const std::filesystem::path file = inFbx ? fbx : folder / ("mesh" + number + ".obj");
    geo::HModelGeo mesh = inFbx ? geo::readFbx(file) : geo::readObj(file);
    // The mesh is the part of the face that every argument moves from.
    model::requireFiniteReach(model::largestCoordinate(mesh.geo), file, "face geometry file");
    addMasksInfo(mesh, folder / ("polygroups" + number + ".csv"));
    if (uvSetNames) {
        mesh.uvSetNames = geo::readUvSetNames(folder / ("uv_set_names" + number + ".csv"), mesh);
    }
    if (landmarks) {
        addLandmarksMarkupInfo(mesh, folder / ("landmarks" + number + ".csv"));
    }
    if (presetPins) {
        addPresetPinsInfo(mesh, folder / ("presetpins" + number + ".csv"));
    }
    return mesh;
}

} // namespace mw::detail
