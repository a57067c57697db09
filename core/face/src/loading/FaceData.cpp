// The face-data folder, and the mid-poly mesh read from it.
#include "mw/FaceData.h"

#include "FaceMeshLoading.h"
#include "mw/FaceModelVersion.h"
#include "wn/utils/Paths.h"

#include <algorithm>

namespace mw {

std::filesystem::path defaultModifiersPath()
{
    return wn::utils::toStdPath(wn::utils::getCurrentDataPath()) / "face_data";
}

geo::HModelGeo loadMidpolyMeshWithMasksOnly(std::filesystem::path const& folder)
{
    // Searching from the end makes the last MID_POLY entry in ALL_FACE_VERSIONS win. With none,
    // DEFAULT_FACE_VERSION's mesh is read.
    const auto midPoly = std::find_if(ALL_FACE_VERSIONS.rbegin(), ALL_FACE_VERSIONS.rend(), [](auto const& version) {
        return version.levelOfDetail == wn::geo::LevelOfDetail::MID_POLY;
    });
    const std::int32_t meshNumber =
        midPoly != ALL_FACE_VERSIONS.rend() ? midPoly->meshNumber : DEFAULT_FACE_VERSION.meshNumber;
    // Only the mesh and its polygroup masks are read; UV-set names, landmarks and preset pins are
    // off.
    return detail::loadMesh(meshNumber, folder, false, false, false);
}

} // namespace mw
