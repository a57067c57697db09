// Converted face data by name.
#include "face_testing/ConvertedFiles.h"

#include <atomic>
#include <cctype>

namespace face_testing {

// Each call copies into a new subfolder of `into`, named "copy 1", "copy 2" and so on. The counter
// is static and atomic, so copies made in one process, from any thread, never share a name.
std::filesystem::path copyOfFolder(std::filesystem::path const& folder, std::filesystem::path const& into)
{
    static std::atomic<int> copies{0};
    const std::filesystem::path copy = into / ("copy " + std::to_string(++copies));
    std::filesystem::create_directories(into);
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    return copy;
}

// The model loads from a fresh copy of `folder` kept under copies_, so whatever the load does to
// its data folder never reaches `folder` itself.
LoadedAlone::LoadedAlone(std::int32_t version, std::filesystem::path const& folder)
    : model_(mw::FaceModel::instance(*mw::getFaceModelVersion(version), wn::utils::NoProgressCallback(),
                                     copyOfFolder(folder, copies_.path())))
{}

// Strips an underscore and 32 hex digits that come just before the last dot: "mods_" followed by
// 32 hex digits and ".dat" becomes "mods.dat". Any other name gives an empty string. The `dot <
// KEY_DIGITS + 1` test keeps `dot - KEY_DIGITS - 1` from going below zero.
std::string withoutKey(std::string const& name)
{
    constexpr std::size_t KEY_DIGITS = 32;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < KEY_DIGITS + 1 || name[dot - KEY_DIGITS - 1] != '_') {
        return {};
    }
    for (std::size_t i = dot - KEY_DIGITS; i < dot; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return {};
        }
    }
    return name.substr(0, dot - KEY_DIGITS - 1) + name.substr(dot);
}

std::map<std::string, std::filesystem::path> convertedFiles(std::filesystem::path const& caches)
{
    std::map<std::string, std::filesystem::path> files;
    if (!std::filesystem::exists(caches)) {
        return files;
    }
    for (auto const& entry : std::filesystem::directory_iterator(caches)) {
        const std::string name = entry.path().filename().string();
        const std::string shortName = withoutKey(name);
        // A name without a key, or one whose short name is already taken, keeps its full file
        // name, so no entry is lost. Which of two keyed files gets the short name depends on the
        // order the directory is listed in.
        files.emplace(shortName.empty() || files.contains(shortName) ? name : shortName, entry.path());
    }
    return files;
}

std::map<std::string, std::string> convertedFileNames(std::int32_t version, std::filesystem::path const& folder)
{
    // Loads the version alone under a scratch home, then maps each short name to the actual file
    // name in that home's caches.
    const LoadedAlone load(version, folder);
    std::map<std::string, std::string> names;
    for (auto const& [name, path] : convertedFiles(load.home().cachesFolder())) {
        names[name] = path.filename().string();
    }
    return names;
}

} // namespace face_testing
