// Converted face data in a caches folder. Each converted file is named after its data file, the version's
// level of detail and a key of the contents of the sources it was converted from; tests name them by the
// first two ("mf_mods108_mid poly.dat").
#pragma once

#include "face_testing/ScopedHome.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace face_testing {

// A copy of the folder's files in a new folder under `into`: another folder to the process-wide cache,
// the same data to the keys of converted files, so a load through it reads what a load of the folder
// converted.
std::filesystem::path copyOfFolder(std::filesystem::path const& folder, std::filesystem::path const& into);

// The version loaded from the folder under a home of its own, so converted from nothing cached before.
// It loads a copy of the folder (copyOfFolder), which the process-wide cache does not know yet.
class LoadedAlone {
public:
    LoadedAlone(std::int32_t version, std::filesystem::path const& folder);
    LoadedAlone(LoadedAlone const&) = delete;
    LoadedAlone& operator=(LoadedAlone const&) = delete;

    ScopedHome const& home() const { return home_; }
    mw::FaceModel const& model() const { return model_; }

private:
    ScopedHome home_;
    TempFolder copies_;
    mw::FaceModel model_;
};

// The name without its key ("_" and 32 hex digits before the extension); empty for a name without one.
std::string withoutKey(std::string const& name);

// Every file of the caches folder, by its name without the key, or by its whole name when it has no key
// or a file of that name without the key is listed already (a second conversion of the same data): lock
// files and anything else left behind are listed too.
std::map<std::string, std::filesystem::path> convertedFiles(std::filesystem::path const& caches);

// The names a load of the version from the folder gives its converted files, by their names without the
// key: learnt from a LoadedAlone, as the key does not depend on the home.
std::map<std::string, std::string> convertedFileNames(std::int32_t version, std::filesystem::path const& folder);

} // namespace face_testing
