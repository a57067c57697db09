// Files written under a name of their own, held under an advisory lock while written, and renamed to
// theirs once whole; and the clean-up of the parts whose writers are gone.
#include "wn/utils/PublishedFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wn::utils {
namespace {

using Path = std::filesystem::path;

constexpr std::string_view PART_EXTENSION = ".part";
// What earlier writers, which held a record lock on a companion file instead, appended to a part's name.
constexpr std::string_view LOCK_EXTENSION = ".lock";
constexpr std::size_t PART_DIGITS = 16;
// A new part is lost to a clean-up only in the instant between its creation and its lock; a few tries
// with new names are plenty.
constexpr int PART_ATTEMPTS = 8;

// A name beside `file` that no other writer uses.
Path partName(Path const& file)
{
    std::random_device random;
    const std::uint64_t number = (std::uint64_t{random()} << 32) | random();
    char digits[PART_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return file.string() + "." + digits + std::string(PART_EXTENSION);
}

// The reason alone: the caller names the file.
[[noreturn]] void throwSystemError(int error)
{
    throw std::system_error(error, std::generic_category());
}

// Whether the name still leads to the file open on the descriptor.
bool namesOpenFile(Path const& path, int descriptor)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Whether another process holds a record lock on the file, as the writers that left ".lock" files did
// while they wrote.
bool heldByRecordLock(Path const& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

// Removes the part, and the lock file an earlier writer left beside it, when no writer holds either.
void removeIfAbandoned(Path const& part)
{
    const int descriptor = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    const Path lock = part.string() + std::string(LOCK_EXTENSION);
    // Taking the lock shows that its writer is gone; holding it keeps a new writer of the same name out
    // while the part is removed.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && !heldByRecordLock(lock) && namesOpenFile(part, descriptor)) {
        ::unlink(part.c_str());
        ::unlink(lock.c_str());
    }
    ::close(descriptor);
}

} // namespace

PartFile::PartFile(Path fileToWrite) : file(std::move(fileToWrite))
{
    for (int attempt = 0; attempt < PART_ATTEMPTS; ++attempt) {
        part = partName(file);
        const int created =
            ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PUBLISHED_FILE_MODE);
        if (created < 0 && errno == EEXIST) {
            continue;
        }
        if (created < 0) {
            throwSystemError(errno);
        }
        // A clean-up that took the part for an abandoned one before it was locked removes it: try anew.
        if (::flock(created, LOCK_EX | LOCK_NB) == 0 && namesOpenFile(part, created)) {
            descriptor = created;
            return;
        }
        ::close(created);
    }
    throwSystemError(EAGAIN);
}

PartFile::~PartFile()
{
    if (!published) {
        ::unlink(part.c_str());
    }
    ::close(descriptor);
}

void PartFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            throwSystemError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PartFile::publish()
{
    if (::rename(part.c_str(), file.c_str()) != 0) {
        throwSystemError(errno);
    }
    published = true;
}

std::string publishedNameOfPart(std::string const& name)
{
    const std::size_t suffix = 1 + PART_DIGITS + PART_EXTENSION.size();
    if (name.size() <= suffix || !name.ends_with(PART_EXTENSION) || name[name.size() - suffix] != '.') {
        return {};
    }
    const auto digits = name.end() - std::ptrdiff_t(PART_DIGITS + PART_EXTENSION.size());
    if (!std::all_of(digits, digits + std::ptrdiff_t(PART_DIGITS),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return {};
    }
    return name.substr(0, name.size() - suffix);
}

void removeAbandonedParts(Path const& folder, std::function<bool(std::string const&)> const& isOurs)
{
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const bool lockFile = name.ends_with(LOCK_EXTENSION);
        const std::string partName = lockFile ? name.substr(0, name.size() - LOCK_EXTENSION.size()) : name;
        const std::string published = publishedNameOfPart(partName);
        if (published.empty() || !isOurs(published)) {
            continue;
        }
        const Path part = folder / partName;
        std::error_code ignored;
        if (!lockFile) {
            removeIfAbandoned(part);
        } else if (!std::filesystem::exists(std::filesystem::symlink_status(part, ignored)) &&
                   !heldByRecordLock(entry->path())) {
            // A lock file whose part is gone already.
            ::unlink(entry->path().c_str());
        }
    }
}

} // namespace wn::utils
