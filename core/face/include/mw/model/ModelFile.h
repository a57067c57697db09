// The model file of a face model's mods: a magic, then one mods block (V, M and C scrambled, C bytes of
// cipher text). Beside it lie a text description ("MFE3", P, K) and, for some models, a base-offset OBJ.
#pragma once

#include "mw/model/MFModel.h"
#include "mw/model/Secrets.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace mw::model {

// The kind of a model file; its value indexes modsTypesToHeader. Every reader and writer uses MF02.
enum class ModsTypes : std::uint32_t { MF02 = 0, FX02 = 1 };

inline constexpr std::array<std::string_view, 2> modsTypesToHeader{"MF02", "FX02"};

// The first token of a description file.
inline constexpr std::string_view MODEL_DESCRIPTOR_HEADER = "MFE3";

// The magic of a mods type; std::invalid_argument for a value outside the table.
std::string_view modsTypeHeader(ModsTypes type);

// Writes a model file: the first four bytes of `magic`, then the mods as a mods block, replacing the file's
// content (writeDataFile). Throws std::invalid_argument, before anything is written, for an empty list,
// no mods per vertex, vertices with different mod counts or a magic under four bytes, and
// wn::exceptions::ModelLoadingException "failed to write model file" when the file cannot be written.
void exportMods(std::filesystem::path const& path, ModsList const& mods, std::string_view magic,
                FaceSecrets const& secrets = faceSecrets());

} // namespace mw::model
