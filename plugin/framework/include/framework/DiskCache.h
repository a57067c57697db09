// The host's disk cache as the host's application preferences describe it. Every read asks the host
// anew under a temporary lifetime that is ended before the read returns, also when it fails.
#pragma once

#include "path/Path.h"

#include <optional>

namespace framework {

class DiskCache {
public:
    // "Disk Cache Controls" / "Enabled 2" is not 0 (a missing entry counts as 0).
    static bool enabled();
    // "Disk Cache Controls" / "Folder 7" when the cache is on; none when it is off (the folder is then
    // not read) and none for an empty folder entry, which names no folder.
    static std::optional<path::Path> cacheDir();
};

} // namespace framework
