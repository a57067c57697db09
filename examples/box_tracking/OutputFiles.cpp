#include "OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace box_tracking {

void checkWritable(std::vector<std::string> const& paths)
{
    for (std::string const& path : paths) {
        std::error_code ignored;
        const bool existed = std::filesystem::exists(path, ignored);
        // Appending leaves an existing file as it is; a folder or a missing parent fails here.
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (file == nullptr)
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        std::fclose(file);
        if (!existed)
            std::filesystem::remove(path, ignored);
    }
}

} // namespace box_tracking
