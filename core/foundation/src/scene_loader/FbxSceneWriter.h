// Turns an Assimp scene into an FBX 7.4 document: models for the nodes, mesh geometry with normals,
// UVs and one material layer, and transform animations as curves with one key per time.
#pragma once

#include "fbx/Node.h"

#include <filesystem>

struct aiScene;

namespace scene_loader::detail {

// FBX stores times in ticks of 1/46186158000 s.
inline constexpr long long FBX_TICKS_PER_SECOND = 46186158000LL;

// Nodes below the root become models; the root stands for the file's implicit root. Meshes keep
// their polygons (faces without corners are dropped). Key times are the key's time divided by the
// animation's ticks per second (the time itself at 0 ticks per second); rotations are written as
// Euler angles in degrees, X applied first. Keys of a channel must be strictly ascending in time.
fbx::Document sceneToFbx(const aiScene& scene);

// Encodes the document and writes it; false when the file cannot be written.
bool writeFbxFile(const fbx::Document& document, const std::filesystem::path& path);

}  // namespace scene_loader::detail
