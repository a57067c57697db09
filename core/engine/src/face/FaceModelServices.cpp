// Face-model versions for the engine and the face products.
#include "wn/FaceModelServices.h"

#include "mw/FaceVersionsInfo.h"
#include "ui_strings/UiStrings.h"
#include "wn/Exceptions.h"
#include "wn/utils/Paths.h"

#include <string>

namespace wn {

// Looks up a face-model version by its number. An unknown number raises a model-loading exception
// whose message names both the requested number and the default version's number.
mw::FaceModelVersion getFaceModelVersionOrThrowError(std::int32_t number)
{
    if (const auto version = mw::getFaceModelVersion(number)) {
        return *version;
    }
    throw exceptions::ModelLoadingException(
        ui_strings::mienForgeCannotFindVersionSpecified(number, mw::DEFAULT_FACE_VERSION.number));
}

// Accepts only a geometry made of exactly one mesh, then identifies the version from the mesh's
// point count against the models found in `folder`. For example, two meshes throw before any count
// is looked at. A single mesh whose count matches no version throws with the default version's
// point count beside the actual count.
mw::FaceModelVersion checkInputGeo(geo::Geo const& geometry, boost::filesystem::path const& folder)
{
    if (geometry.meshesCount() != 1) {
        throw exceptions::MienWatchGeoInputException("input face geometry should consist of a single mesh");
    }
    const std::size_t points = geometry.pointsCount();
    if (const auto version = mw::getFaceModelVersion(static_cast<unsigned>(points), utils::toStdPath(folder))) {
        return *version;
    }
    throw exceptions::MienWatchGeoInputException("latest version of input face geometry should have " +
                                                 std::to_string(mw::getDefaultFaceVersionMeshPointsCount(utils::toStdPath(folder))) +
                                                 " vertices but provided geometry has " + std::to_string(points) +
                                                 " vertices");
}

} // namespace wn
