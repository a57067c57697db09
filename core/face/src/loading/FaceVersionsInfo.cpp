// The point counts of the versions' meshes, read once per process.
#include "mw/FaceVersionsInfo.h"

#include "FaceMeshLoading.h"
#include "logging/Logging.h"
#include "mw/FaceData.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace mw {
namespace {

struct FaceVersionsInfo {
    std::array<unsigned, ALL_FACE_VERSIONS_COUNT> meshPointsCounts{}; // index-aligned with ALL_FACE_VERSIONS
};

// Only printed by the log line of the loading.
const std::filesystem::path BASE_PATH = defaultModifiersPath();

std::mutex faceVersionsInfoMutex;
std::optional<FaceVersionsInfo> FACE_VERSIONS_INFO;

FaceVersionsInfo loadFaceVersionsInfo(std::filesystem::path const& folder)
{
    WN_LOG_DEBUG << "loading face data (face versions info). Base path - \"" << BASE_PATH.string() << "\"";
    FaceVersionsInfo info;
    for (std::size_t row = 0; row < ALL_FACE_VERSIONS.size(); ++row) {
        const geo::HModelGeo mesh = detail::loadMesh(ALL_FACE_VERSIONS[row].meshNumber, folder, true, true, true);
        info.meshPointsCounts[row] = static_cast<unsigned>(mesh.geo.pointsCount());
    }
    WN_LOG_DEBUG << "loading face data (face versions info) finished";
    return info;
}

// Filled by the first caller; two first callers do not both read, and a failed read leaves it empty.
FaceVersionsInfo const& faceVersionsInfo(std::filesystem::path const& folder)
{
    std::lock_guard lock(faceVersionsInfoMutex);
    if (!FACE_VERSIONS_INFO) {
        FACE_VERSIONS_INFO = loadFaceVersionsInfo(folder);
    }
    return *FACE_VERSIONS_INFO;
}

} // namespace

std::optional<FaceModelVersion> getFaceModelVersion(unsigned pointsCount, std::filesystem::path const& folder)
{
    FaceVersionsInfo const& info = faceVersionsInfo(folder);
    for (std::size_t row = ALL_FACE_VERSIONS.size(); row-- > 0;) {
        if (info.meshPointsCounts[row] == pointsCount) {
            return ALL_FACE_VERSIONS[row];
        }
    }
    return std::nullopt;
}

unsigned getDefaultFaceVersionMeshPointsCount(std::filesystem::path const& folder)
{
    FaceVersionsInfo const& info = faceVersionsInfo(folder);
    const auto row = std::find(ALL_FACE_VERSIONS.begin(), ALL_FACE_VERSIONS.end(), DEFAULT_FACE_VERSION);
    return row != ALL_FACE_VERSIONS.end()
        ? info.meshPointsCounts[static_cast<std::size_t>(row - ALL_FACE_VERSIONS.begin())]
        : info.meshPointsCounts.back();
}

} // namespace mw
