// Reads geometry files (OBJ, FBX, Collada and the other formats of the importer) into a rigged
// geometry and its animations, and keeps the last scene it read.
#pragma once

#include "wn/geo/Animation.h"
#include "wn/geo/RiggedGeo.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>
#include <vector>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace rrg {

class SceneLoader {
public:
    // Holds an empty rigged geometry until a scene is read.
    SceneLoader();
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Reads the file unless it is the one held already (and `force` is clear). Returns whether this
    // call read a scene. On failure, `errorMessage` (when given) receives the importer's error text,
    // or `Failed to load file "<path>"` when it has none, and the previous results are kept.
    bool loadScene(const boost::filesystem::path& path, std::string* errorMessage = nullptr, bool force = false);

    // The scene the importer holds, or null.
    const aiScene* scene() const;
    const boost::filesystem::path& path() const { return path_; }
    const wn::geo::RiggedGeo& riggedGeo() const { return riggedGeo_; }
    const std::vector<wn::geo::Animation>& animations() const { return animations_; }

private:
    std::unique_ptr<Assimp::Importer> importer_;
    boost::filesystem::path path_;
    wn::geo::RiggedGeo riggedGeo_;
    std::vector<wn::geo::Animation> animations_;
};

} // namespace rrg
