// The face-data folder, and the mid-poly mesh read from it. The face-model version table and its file
// loaders are not part of this library yet, so no folder can be read and every load fails the way an
// unreadable folder does; callers retry on their next use.
#include "mw/FaceData.h"

#include "wn/Exceptions.h"
#include "wn/utils/Paths.h"

namespace mw {

boost::filesystem::path defaultModifiersPath()
{
    return wn::utils::getCurrentDataPath() / "face_data";
}

geo::HModelGeo loadMidpolyMeshWithMasksOnly(boost::filesystem::path const& folder)
{
    throw wn::exceptions::ModelLoadingException("Failed to load the face mesh from the face data folder \"" +
                                                wn::utils::pathToUtf8String(folder) + "\".");
}

} // namespace mw
