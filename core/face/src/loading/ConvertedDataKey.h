// The key that names converted face data in the per-user caches folder after what it was made from.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mw::detail {

// A digest (32 hex digits) of the face-data folder, by its canonical path, and of the state of each
// source file converted data was made from: path, size and modification time, or its absence. Data of
// another folder, or of this folder after a source changed, gets another key, so it is never read for
// this one; reading a key costs a status query per source, not a read of the data.
std::string convertedDataKey(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& sources);

} // namespace mw::detail
