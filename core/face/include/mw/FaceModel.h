// The loaded face model of one face-model version: everything read from a face-data folder for it, held
// once per process and shared through light handles. A handle rescales the model or switches the face
// mesh to another UV set on a private copy, so the shared data never changes.
#pragma once

#include "mw/FaceModelVersion.h"
#include "mw/FaceTexture.h"
#include "mw/FolderIdentity.h"
#include "mw/geo/HModelGeo.h"
#include "mw/geo/MeshMask.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/MFModel.h"
#include "mw/model/PatchModel.h"
#include "mw/model/TextureModel.h"
#include "wn/geo/Geo.h"
#include "wn/utils/ProgressCallback.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace mw {

// The model of one kind of arguments with its options.
struct ModsData {
    model::MFModel model;
    model::HModelOptions options; // the solvers of the fitter and the tracker are set up from these
    model::HModelOptions trackingOptions; // read from their own file, carried with the model
};

// The largest magnitude a coordinate of each part of a face takes at scale 1 with every argument within
// [-1, 1] (model/ModelReach.h): a face with arguments within L reaches no further than L times a part's.
struct FaceReaches {
    double mesh = 0.0;
    double identity = 0.0;
    double expressions = 0.0;
    double identityPatches = 0.0;
    double expressionPatches = 0.0;
};

class FaceModel {
public:
    // Everything loaded for one version and folder. Copies are deep; the patch models' copies get fresh,
    // empty solver contexts.
    struct FaceModelData {
        FaceModelVersion version;
        geo::HModelGeo mesh;
        std::optional<FaceTexture> defaultTextureInfo; // absent without a UV set named like the version
        ModsData faceMods;
        model::PatchModel identityPatchModel;
        model::PatchModel expressionPatchModel;
        ModsData emotionsMods;
        std::optional<model::TextureModel> textureBasis; // absent when the version has none
        FaceReaches reaches; // of the data as loaded
    };

    // The handle of the shared data of the version and folder, loaded first when it is not cached; the
    // folder counts as spelled and as the folder on disk it names (detail::FolderIdentity), so another
    // text for one folder loads again, and a link re-pointed, or a folder put in another's place, loads
    // the folder it names now. The
    // progress callback receives 0 … 1 while data is loaded. One mutex is held for the whole call, so a
    // caller waits for any load in progress. Throws the readers' exceptions (mostly
    // wn::exceptions::ModelLoadingException) for required data that cannot be read; nothing is cached
    // then and the next call loads again.
    static FaceModel instance(FaceModelVersion const& version, wn::utils::ProgressCallback const& progress,
                              std::filesystem::path const& folder);

    FaceModelVersion const& version() const { return data->version; }
    geo::HModelGeo const& mesh() const { return data->mesh; }
    wn::geo::Geo const& geo() const { return data->mesh.geo; }
    std::vector<geo::MeshMask> const& masks() const { return data->mesh.masks; }
    std::optional<FaceTexture> const& defaultTextureInfo() const { return data->defaultTextureInfo; }
    ModsData const& faceMods() const { return data->faceMods; }
    ModsData const& emotionsMods() const { return data->emotionsMods; }
    std::optional<model::TextureModel> const& textureBasis() const { return data->textureBasis; }
    // The parts' reaches at scale 1, whatever the handle's scale.
    FaceReaches const& reaches() const { return sharedData->reaches; }
    // Without a private copy the mutable forms return the shared patch models: their solver contexts are
    // then shared by every such handle of the version and folder, and their solves run one at a time.
    model::PatchModel const& identityPatchModel() const { return data->identityPatchModel; }
    model::PatchModel& identityPatchModel() { return data->identityPatchModel; }
    model::PatchModel const& expressionPatchModel() const { return data->expressionPatchModel; }
    model::PatchModel& expressionPatchModel() { return data->expressionPatchModel; }

    float currentScale() const { return scale; }
    std::size_t currentSelectedUv() const { return selectedUv; }
    // 1 plus the additional UV sets of the shared mesh.
    std::size_t uvsCount() const { return 1 + sharedData->mesh.uvSets.size(); }

    // Rescales the shared data by `s` into a private copy (the mesh geometry, both models and the identity
    // patch model; the expression patch model, texture, texture basis and markup stay): scales do not
    // accumulate. A scale of 1 with UV set 0 returns to the shared data; an equal scale changes nothing, and
    // a scale that is not a number is never equal.
    void changeScale(float s);
    // Makes UV set `index` (0: the mesh's own UVs as loaded) the UVs of the face mesh; std::invalid_argument
    // unless index < uvsCount().
    void selectUv(std::size_t index);

private:
    // Version number, folder as spelled, folder on disk.
    using Key = std::tuple<std::int32_t, std::filesystem::path, detail::FolderIdentity>;

    explicit FaceModel(std::shared_ptr<FaceModelData> shared);
    void doSelectUv(std::size_t index);

    std::shared_ptr<FaceModelData> sharedData;
    std::shared_ptr<FaceModelData> data; // sharedData itself, or a private copy
    float scale = 1.0f;
    std::size_t selectedUv = 0;

    // Entries stay until the library is unloaded; each text for a folder is a key of its own.
    static std::map<Key, std::shared_ptr<FaceModelData>> m_faceModelDataCache;
    static std::mutex m_faceModelDataCacheMutex;
};

} // namespace mw
