// What every harness shares: the input as text, a per-process temporary file for readers that need a
// path, and a check that ends the run loudly when something that must hold does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/filesystem.hpp>

namespace fuzz {

inline std::string textOf(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A failed property is a finding: print it and abort, so the fuzzer keeps the input and the replay
// test fails.
[[noreturn]] inline void fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::fail(#condition, __FILE__, __LINE__))

// A folder of this process's own under the system's temporary folder, removed at exit.
inline const boost::filesystem::path& processFolder()
{
    struct Folder {
        boost::filesystem::path path;
        Folder()
            : path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-fuzz-%%%%-%%%%%%%%"))
        {
            boost::filesystem::create_directories(path);
        }
        ~Folder()
        {
            boost::system::error_code ignored;
            boost::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the bytes to one file of this process's folder (the same name each run) and gives its path.
inline boost::filesystem::path writeTempFile(std::string_view bytes, const std::string& name)
{
    const boost::filesystem::path path = processFolder() / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        fail("the temporary file can be created", __FILE__, __LINE__);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        fail("the temporary file can be written", __FILE__, __LINE__);
    std::fclose(file);
    return path;
}

} // namespace fuzz
