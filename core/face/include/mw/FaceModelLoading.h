// The parts of a face model that are read on their own: patch data, the texture basis and the lip lists
// of a face mesh. Non-master versions get their texture basis converted from their group's master once
// per machine and kept in the per-user caches folder.
#pragma once

#include "mw/FaceModelVersion.h"
#include "mw/geo/HModelGeo.h"
#include "mw/model/Patches.h"
#include "mw/model/TextureModel.h"
#include "wn/utils/ProgressCallback.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace mw {

// The identity (or expression) patches of the version from folder/"mf_patch_mods<id>.dat" ("mw_..." for
// expressions), id being the patch version's id (-1 when invalid). Expression patches of a version without
// them are empty at once. A file that is missing, cannot be read, has not `pointsCount` vertices or
// patches whose reach is above its limit logs "Loading patch mods failed." (the last after a warning
// naming the file) and gives Patches::empty(pointsCount).
model::Patches loadPatches(bool identity, std::uint64_t pointsCount, FaceModelVersion const& version,
                           std::filesystem::path const& folder, wn::utils::ProgressCallback const& progress);

// The version's texture basis, none when its number is negative. A master version reads
// folder/"tb_mods<b>.dat"; another version reads the converted basis from the caches folder, or converts the
// master's onto `faceMesh` and writes it there. Throws the readers' exceptions for the master's data.
std::optional<model::TextureModel> loadTBMods(FaceModelVersion const& version, geo::HModelGeo const& faceMesh,
                                              std::filesystem::path const& folder,
                                              wn::utils::ProgressCallback const& progress);

// Fills both lists from folder/"mesh<m>_upper_lip_vertices.csv" and "mesh<m>_lower_lip_vertices.csv".
void readLips(std::int32_t meshNumber, std::vector<std::uint32_t>& upperLip, std::vector<std::uint32_t>& lowerLip,
              std::filesystem::path const& folder);

namespace detail {
// Unsigned decimal numbers separated by white space, in file order, up to the end of the file or the first
// text that is not such a number. Throws wn::exceptions::BaseException "failed to open lips file".
std::vector<std::uint32_t> readLipIdxs(std::filesystem::path const& path);
} // namespace detail

} // namespace mw
