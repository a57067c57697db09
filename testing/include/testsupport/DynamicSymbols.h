// What a shared library shows the dynamic linker: its symbol names as `nm -D` lists them, and the
// output of any inspection command.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testsupport {

// The standard output of a shell command.
inline std::string commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        output.append(buffer, n);
    }
    return output;
}

// Names from `nm -D <which> --format=posix` ("name type value size" per line); `which` is
// "--defined-only" or "--undefined-only".
inline std::set<std::string> dynamicSymbols(const std::string& library, const std::string& which)
{
    std::istringstream lines(commandOutput("nm -D " + which + " --format=posix '" + library + "'"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find(' ')));
    }
    return names;
}

} // namespace testsupport
