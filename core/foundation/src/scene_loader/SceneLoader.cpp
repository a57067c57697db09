// Geometry import and FBX export.
#include "scene_loader/SceneLoader.h"

#include "rrg/SceneLoader.h"
#include "scene_loader/ExportScene.h"
#include "scene_loader/FbxSceneWriter.h"
#include "wn/Exceptions.h"

#include <assimp/scene.h>

namespace scene_loader {

wn::geo::Geo loadGeo(const boost::filesystem::path& path)
{
    rrg::SceneLoader loader;
    std::string message;
    // When loading fails, the loader's message is carried by the thrown AbsentGeoException;
    // otherwise the result of transformed() on the loader's rigged geometry is returned.
    loader.loadScene(path, &message, false);
    if (loader.scene() == nullptr)
        throw wn::exceptions::AbsentGeoException(message);
    return loader.riggedGeo().transformed();
}

bool writeGeoAsFbx(const wn::geo::Geo& geo, const boost::filesystem::path& path,
                   const std::optional<AnimationInfo>& animation)
{
    // Any std::exception from building the scene or encoding becomes false; exceptions not derived
    // from std::exception still propagate.
    try {
        const std::unique_ptr<aiScene> scene = detail::buildExportScene(geo, animation);
        return detail::writeFbxFile(detail::sceneToFbx(*scene), std::filesystem::path(path.native()));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace scene_loader
