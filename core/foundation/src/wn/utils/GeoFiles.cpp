// The library's geometry file entry points.
#include "wn/utils/GeoFiles.h"

#include "scene_loader/SceneLoader.h"

namespace wn::utils {

wn::geo::Geo loadGeo(const boost::filesystem::path& path)
{
    return scene_loader::loadGeo(path);
}

bool writeGeoAsFbx(const wn::geo::Geo& geo, const std::vector<std::int32_t>& frames,
                   const std::vector<glm::mat4>& matrices, const boost::filesystem::path& path)
{
    // Returns false before writing anything when some frame lacks a matrix; extra matrices are
    // ignored.
    if (matrices.size() < frames.size())
        return false;
    std::optional<scene_loader::AnimationInfo> animation;
    // Without frames no animation is passed; otherwise key i pairs frames[i] with matrices[i] at a
    // fixed 24 frames per second.
    if (!frames.empty()) {
        animation.emplace();
        animation->frameRate = 24.0;
        for (std::size_t i = 0; i < frames.size(); ++i)
            animation->keys.emplace_back(frames[i], matrices[i]);
    }
    return scene_loader::writeGeoAsFbx(geo, path, animation);
}

bool writeGeoAsObj(const wn::geo::Geo& geo, const boost::filesystem::path& path)
{
    return scene_loader::writeGeoAsObj(geo, path);
}

} // namespace wn::utils
