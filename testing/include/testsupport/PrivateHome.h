// Points HOME at a folder of this process alone, so that test processes of one executable run in
// parallel keep separate settings files. The folder (under the executable's own home) is emptied the
// first time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline void usePrivateHome()
{
    static const std::filesystem::path home = [] {
        const char* base = std::getenv("HOME");
        std::filesystem::path path = std::filesystem::path(base ? base : "/tmp") / ("p" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    ::setenv("HOME", home.c_str(), 1);
}

} // namespace testsupport
