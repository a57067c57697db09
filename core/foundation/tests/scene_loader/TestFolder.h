// A folder for files written by the import and export tests, inside the test executable's own home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace scene_loader::testing {

inline std::filesystem::path testFolder(const std::string& name)
{
    const char* home = std::getenv("HOME");
    const std::filesystem::path folder =
        std::filesystem::path(home != nullptr ? home : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace scene_loader::testing
