// Converted face data in a caches folder. Each converted file is named after its data file, the version's
// level of detail and a key of the folder and the sources it was converted from; tests name them by the
// first two ("mf_mods108_mid poly.dat").
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace face_testing {

// The name without its key ("_" and 32 hex digits before the extension); empty for a name without one.
std::string withoutKey(std::string const& name);

// The converted files of the caches folder by their names without the key; lock files are left out.
std::map<std::string, std::filesystem::path> convertedFiles(std::filesystem::path const& caches);

// The names a load of the version from the folder gives its converted files, by their names without the
// key: learnt from a load under a home of its own, as the key does not depend on the home. The folder is
// spelled so that no model the process has loaded answers that load.
std::map<std::string, std::string> convertedFileNames(std::int32_t version, std::filesystem::path const& folder);

} // namespace face_testing
