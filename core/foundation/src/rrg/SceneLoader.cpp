// The scene loader: one importer, the last scene it read and what was built from it.
#include "rrg/SceneLoader.h"

#include "rrg/SceneParsing.h"
#include "wn/Exceptions.h"
#include "wn/utils/Paths.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace rrg {
namespace {

constexpr unsigned POST_PROCESSING = aiProcess_JoinIdenticalVertices | aiProcess_RemoveComponent |
    aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure | aiProcess_GenUVCoords | aiProcess_OptimizeMeshes |
    aiProcess_OptimizeGraph;

} // namespace

// riggedGeo_ starts empty so that it is a valid object before the first successful load.
SceneLoader::SceneLoader()
    : importer_(std::make_unique<Assimp::Importer>()), riggedGeo_(wn::geo::Geo(), {}, wn::geo::GeoNode(), {}, false)
{
    // FBX pivots must not become extra nodes.
    importer_->SetPropertyInteger("IMPORT_FBX_PRESERVE_PIVOTS", 0);
}

SceneLoader::~SceneLoader() = default;

// Returns null before the first successful load, and after a load whose geometry failed to parse.
const aiScene* SceneLoader::scene() const
{
    return importer_->GetScene();
}

bool SceneLoader::loadScene(const boost::filesystem::path& path, std::string* errorMessage, bool force)
{
    // A path that is already loaded is not read again unless forced. This returns false without
    // touching errorMessage, so false on its own does not mean failure.
    if (importer_->GetScene() != nullptr && path.compare(path_) == 0 && !force)
        return false;
    const std::string utf8 = wn::utils::pathToUtf8String(path);
    const aiScene* scene = importer_->ReadFile(utf8, POST_PROCESSING);
    if (scene == nullptr) {
        if (errorMessage != nullptr) {
            const std::string error = importer_->GetErrorString();
            *errorMessage = error.empty() ? "Failed to load file \"" + utf8 + "\"" : error;
        }
        return false;
    }
    try {
        wn::geo::RiggedGeo rigged = parceScene(*scene);
        std::vector<wn::geo::Animation> animations = parseAnimations(*scene, rigged);
        // Results are assigned only after both parses succeed, so a failed parse leaves the
        // previous geometry and animations in place. Only AbsentGeoException is caught; any other
        // exception leaves the function.
        riggedGeo_ = std::move(rigged);
        animations_ = std::move(animations);
    } catch (const wn::exceptions::AbsentGeoException& e) {
        // A scene that cannot be used counts as none read.
        importer_->FreeScene();
        if (errorMessage != nullptr)
            *errorMessage = e.what();
        return false;
    }
    // path_ is set only on success, so the same-path check above compares against the last scene
    // that was actually built.
    path_ = path;
    return true;
}

} // namespace rrg
