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
// their polygons (faces without corners are dropped). As in the export scene, key times are in
// seconds and the first animation's ticks per second give the file's frame rate (1 when not
// positive). Keys are written sorted by time, the first key given for a time kept; rotations are
// written as Euler angles in degrees, X applied first.
fbx::Document sceneToFbx(const aiScene& scene);

// Encodes the document and writes it; false when the file cannot be written.
bool writeFbxFile(const fbx::Document& document, const std::filesystem::path& path);

} // namespace scene_loader::detail
