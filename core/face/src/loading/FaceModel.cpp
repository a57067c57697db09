// Loading a face model once per version and folder, and the handles' private copies.
#include "mw/FaceModel.h"

#include "FaceMeshLoading.h"
#include "ModsLoading.h"
#include "logging/Logging.h"
#include "mw/FaceModelLoading.h"
#include "mw/model/ModelReach.h"
#include "mw/model/Patches.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <span>

namespace mw {
namespace {

using wn::utils::ProgressCallback;
using wn::utils::ProgressIntervalWrapper;

// Runs one step of the load on its share [from, to] of the progress and reports the step's end, which
// the readers of plain files do not.
template <class Step>
auto loadStep(ProgressCallback const& progress, double from, double to, Step step)
{
    const ProgressIntervalWrapper interval(progress, from, to);
    auto result = step(interval);
    // This runs only after the step has returned its result.
    interval.setProgressAndCheckAbort(1.0);
    return result;
}

// The mesh, with UV-set names, landmarks and pins, and the texture info are read first. Five steps
// of 0.2 of the progress follow: face mods, identity patches, expression patches, emotion mods,
// texture basis. Any exception ends the load, and instance() then caches nothing.
FaceModel::FaceModelData loadFaceModelData(FaceModelVersion const& version, std::filesystem::path const& folder,
                                           ProgressCallback const& progress)
{
    geo::HModelGeo mesh = detail::loadMesh(version.meshNumber, folder, true, true, true);
    std::optional<FaceTexture> texture = getTextureInfo(version, folder, mesh);
    // The point count is taken once from the mesh and given to both patch loads.
    const std::uint64_t points = mesh.geo.pointsCount();
    ModsData faceMods = loadStep(progress, 0.0, 0.2, [&](ProgressCallback const& interval) {
        return detail::loadMods(version, mesh, folder, true, interval);
    });
    model::PatchModel identityPatches = loadStep(progress, 0.2, 0.4, [&](ProgressCallback const& interval) {
        return model::PatchModel(loadPatches(true, points, version, folder, interval), true);
    });
    model::PatchModel expressionPatches = loadStep(progress, 0.4, 0.6, [&](ProgressCallback const& interval) {
        return model::PatchModel(loadPatches(false, points, version, folder, interval), true);
    });
    ModsData emotionsMods = loadStep(progress, 0.6, 0.8, [&](ProgressCallback const& interval) {
        return detail::loadMods(version, mesh, folder, false, interval);
    });
    std::optional<model::TextureModel> textureBasis =
        loadStep(progress, 0.8, 1.0,
                 [&](ProgressCallback const& interval) { return loadTBMods(version, mesh, folder, interval); });
    // The reaches are computed here, before the mesh and models are moved into FaceModelData
    // below.
    const FaceReaches reaches{model::largestCoordinate(mesh.geo), faceMods.model.reach(), emotionsMods.model.reach(),
                              identityPatches.patches().reach(), expressionPatches.patches().reach()};
    return FaceModel::FaceModelData{version,
                                    std::move(mesh),
                                    std::move(texture),
                                    std::move(faceMods),
                                    std::move(identityPatches),
                                    std::move(expressionPatches),
                                    std::move(emotionsMods),
                                    std::move(textureBasis),
                                    reaches};
}

} // namespace

std::map<FaceModel::Key, std::shared_ptr<FaceModel::FaceModelData>> FaceModel::m_faceModelDataCache;
std::mutex FaceModel::m_faceModelDataCacheMutex;

// sharedData always holds the cached data. data starts equal to it and becomes a private copy only
// while the scale is not 1 or a UV set other than 0 is selected.
FaceModel::FaceModel(std::shared_ptr<FaceModelData> shared) : sharedData(shared), data(std::move(shared)) {}

FaceModel FaceModel::instance(FaceModelVersion const& version, ProgressCallback const& progress,
                              std::filesystem::path const& folder)
{
    // The lock is held through the whole load, so concurrent calls load each key once, and calls
    // for other keys wait.
    std::lock_guard lock(m_faceModelDataCacheMutex);
    // The folder's identity (canonical path, device, inode) is part of the key along with the path
    // as given.
    const Key key(version.number, folder, detail::folderIdentity(folder));
    auto cached = m_faceModelDataCache.find(key);
    if (cached == m_faceModelDataCache.end()) {
        WN_LOG_DEBUG << "loading FaceModelData. " << version.number << ". \"" << folder.string() << "\"";
        // When loading throws, no entry is added, so the next call for this key tries again.
        auto loaded = std::make_shared<FaceModelData>(loadFaceModelData(version, folder, progress));
        cached = m_faceModelDataCache.emplace(key, std::move(loaded)).first;
        WN_LOG_DEBUG << "loading FaceModelData finished";
    }
    return FaceModel(cached->second);
}

void FaceModel::changeScale(float s)
{
    if (s == scale) {
        return;
    }
    scale = s;
    // Example: scale 2, then changeScale(1) with UV set 0 selected, drops the copy and returns to
    // the shared data.
    if (s == 1.0f && selectedUv == 0) {
        data = sharedData;
        return;
    }
    // Each copy starts from the unscaled shared data, so scales do not compound: 2 then 3 gives 3,
    // not 6.
    data = std::make_shared<FaceModelData>(*sharedData);
    data->mesh.geo.applyScale(s);
    data->faceMods.model.applyScale(s);
    data->emotionsMods.model.applyScale(s);
    data->identityPatchModel.applyScale(s);
    // The fresh copy carries set 0's UVs, so the selected set is copied in again. doSelectUv makes
    // no second copy because data no longer equals sharedData.
    doSelectUv(selectedUv);
}

void FaceModel::selectUv(std::size_t index)
{
    // Valid indices run from 0 to uvsCount()-1.
    WN_CHECK_ARGUMENT(index < uvsCount());
    if (index != selectedUv) {
        doSelectUv(index);
    }
}

void FaceModel::doSelectUv(std::size_t index)
{
    // Set 0 is the first mesh's UVs as loaded; the others hold one UV per face vertex as well.
    wn::geo::Mesh const& loaded = sharedData->mesh.geo.mesh(0);
    std::span<glm::vec2 const> uvs(loaded.uvBegin(), loaded.uvEnd());
    if (index != 0) {
        uvs = sharedData->mesh.uvSets[index - 1];
    }
    WN_CHECK_ARGUMENT(uvs.size() == loaded.uvsCount());
    // Copy on write: the cached data shared by all handles is never changed.
    if (data == sharedData) {
        data = std::make_shared<FaceModelData>(*sharedData);
    }
    // Only the first mesh's UVs are replaced.
    std::copy(uvs.begin(), uvs.end(), data->mesh.geo.mesh(0).uvBegin());
    selectedUv = index;
}

} // namespace mw
