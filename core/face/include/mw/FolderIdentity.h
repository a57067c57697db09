// Which folder on disk a path names, whatever its spelling: beside the spelling, what the process-wide
// face-model cache keys on, so that a link re-pointed, or a folder replaced at the same path, does not
// find another folder's data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <tuple>

namespace mw::detail {

struct FolderIdentity {
    std::filesystem::path canonical; // links resolved; no ".", ".." or trailing separator
    // Of the folder the canonical path names; both 0 when its status cannot be had (no such folder).
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;

    bool operator==(FolderIdentity const& other) const = default;
    bool operator<(FolderIdentity const& other) const
    {
        return std::tie(canonical, device, inode) < std::tie(other.canonical, other.device, other.inode);
    }
};

// For a path that names nothing, or cannot be resolved, the path made absolute and normal, without
// device and inode.
FolderIdentity folderIdentity(std::filesystem::path const& folder);

} // namespace mw::detail
