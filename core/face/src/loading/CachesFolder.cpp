// Who may change the caches folder and the converted files in it.
#include "CachesFolder.h"

#include "wn/utils/Paths.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace mw::detail {
namespace {

// Either of these bits lets a user other than the owner add, remove or replace entries.
constexpr mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;

bool ownedByUserOrSuperuser(struct stat const& status)
{
    // A file or folder owned by the superuser (uid 0) is accepted as well as one owned by the
    // effective user.
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

[[noreturn]] void refuse(std::string const& why, std::filesystem::path const& folder)
{
    throw std::runtime_error(why + ": \"" + folder.string() + "\"");
}

} // namespace

std::filesystem::path privateCachesFolder()
{
    const std::filesystem::path folder = wn::utils::toStdPath(wn::utils::determineCorvaneCachesDir());
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        refuse(std::string("the caches folder cannot be examined (") + std::strerror(errno) + ")", folder);
    }
    if (!S_ISDIR(status.st_mode)) {
        refuse("the caches folder is not a folder", folder);
    }
    if (!ownedByUserOrSuperuser(status)) {
        refuse("the caches folder belongs to another user", folder);
    }
    // Write bits for group or others are cleared only when the effective user owns the folder and
    // chmod succeeds; the other permission bits are kept through & 07777. A folder owned by the
    // superuser is refused unless the process runs as the superuser.
    if ((status.st_mode & WRITABLE_BY_OTHERS) != 0 &&
        (status.st_uid != ::geteuid() || ::chmod(folder.c_str(), status.st_mode & 07777 & ~WRITABLE_BY_OTHERS) != 0)) {
        refuse("other users may write in the caches folder", folder);
    }
    return folder;
}

bool changeableByOwnerAlone(std::filesystem::path const& file)
{
    struct stat status {};
    // lstat examines a symbolic link itself, so a link fails S_ISREG. A missing file gives false.
    return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ownedByUserOrSuperuser(status) &&
           (status.st_mode & WRITABLE_BY_OTHERS) == 0;
}

} // namespace mw::detail
