// The key that names converted face data in the per-user caches folder after what it was made from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace mw::detail {

constexpr std::size_t CONVERTED_DATA_KEY_DIGITS = 32;

// A digest (CONVERTED_DATA_KEY_DIGITS hex digits) of the source files converted data is made from: the
// name of each, and the SHA-256 of its content or its absence (a path that is no regular file). Data made
// from other contents gets another key, whatever the files' sizes and times say, so it is never read for
// these; data made from the same contents in another folder gets this key, and is the same. Reading a key
// costs a read of every source.
std::string convertedDataKey(std::vector<std::filesystem::path> const& sources);

} // namespace mw::detail
