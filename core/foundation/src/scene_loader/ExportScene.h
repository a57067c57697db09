// The scene that geometry export writes: a root with one node "ExportedGeometry" holding every
// mesh, one default material, and optionally the animation "Exported track" of that node.
#pragma once

#include "scene_loader/SceneLoader.h"

#include <memory>
#include <optional>

struct aiScene;

namespace scene_loader::detail {

// Per-corner normals and UVs become one per point. Key i is at frame / frame rate seconds (the frame
// itself at rate 0) with the translation, rotation and scale of glm::decompose, whose outputs start
// at zero scale, identity rotation and zero translation; its success flag is not looked at. The
// duration is the largest frame minus the smallest, in frames.
std::unique_ptr<aiScene> buildExportScene(const wn::geo::Geo& geo, const std::optional<AnimationInfo>& animation);

} // namespace scene_loader::detail
