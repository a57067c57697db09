// A folder's canonical path, device and inode.
#include "mw/FolderIdentity.h"

#include <system_error>

#include <sys/stat.h>

namespace mw::detail {

FolderIdentity folderIdentity(std::filesystem::path const& folder)
{
    std::error_code error;
    FolderIdentity identity{std::filesystem::canonical(folder, error)};
    // A path that cannot be canonicalized, such as a missing folder, gets its absolute, lexically
    // normal path, with device and inode left at FolderIdentity's defaults.
    if (error) {
        identity.canonical = std::filesystem::absolute(folder, error).lexically_normal();
        // "data/" and "data/." are "data".
        if (identity.canonical.has_relative_path() && !identity.canonical.has_filename()) {
            identity.canonical = identity.canonical.parent_path();
        }
        return identity;
    }
    struct stat status {};
    // When stat fails, device and inode also keep their defaults, though the canonical path is
    // set.
    if (::stat(identity.canonical.c_str(), &status) == 0) {
        identity.device = static_cast<std::uintmax_t>(status.st_dev);
        identity.inode = static_cast<std::uintmax_t>(status.st_ino);
    }
    return identity;
}

} // namespace mw::detail
