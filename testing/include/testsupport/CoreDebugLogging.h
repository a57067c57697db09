// For a test executable that reads the core library's debug lines. The core reads
// CORVANE_ENABLE_DEBUG_LOGGING once, and a core library the executable is linked with reads it while
// it is loaded, before anything of the executable runs. So an executable started without the switch
// starts itself again with it set: it behaves the same run directly as under ctest.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

inline const bool coreDebugLogging = [] {
    if (std::getenv("CORVANE_ENABLE_DEBUG_LOGGING")) {
        return true;
    }
    ::setenv("CORVANE_ENABLE_DEBUG_LOGGING", "1", 1);
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        arguments.push_back(bytes.substr(start, end - start));
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return false; // not started again: the tests that read debug lines fail and show it
}();

} // namespace testsupport
