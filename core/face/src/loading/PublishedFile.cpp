// Files written under a name of their own and renamed to theirs once whole.
#include "PublishedFile.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mw::detail {
namespace {

using Path = std::filesystem::path;

// A name beside `file` that no other writer uses.
Path partName(Path const& file)
{
    std::random_device random;
    const std::uint64_t number = (std::uint64_t{random()} << 32) | random();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return file.string() + "." + digits + ".part";
}

void removeQuietly(Path const& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

void publishFile(Path const& file, std::function<void(Path const&)> const& write)
{
    const Path part = partName(file);
    const Path partLock = part.string() + std::string(LOCK_EXTENSION);
    try {
        write(part);
        std::error_code error;
        std::filesystem::rename(part, file, error);
        if (error) {
            throw std::runtime_error(error.message());
        }
    } catch (...) {
        removeQuietly(part);
        removeQuietly(partLock);
        throw;
    }
    removeQuietly(partLock);
}

} // namespace mw::detail
