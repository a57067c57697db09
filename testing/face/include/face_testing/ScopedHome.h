// Points HOME at a fresh temporary folder for the life of the object, so the per-user folders (settings,
// caches) start empty; the previous value comes back at the end.
#pragma once

#include "face_testing/ScopedEnvironmentVariable.h"
#include "face_testing/TempFolder.h"

#include <filesystem>

namespace face_testing {

class ScopedHome {
public:
    ScopedHome();
    ScopedHome(ScopedHome const&) = delete;
    ScopedHome& operator=(ScopedHome const&) = delete;

    std::filesystem::path const& path() const { return folder.path(); }
    // Where the library keeps converted face data under this home.
    std::filesystem::path cachesFolder() const;

private:
    TempFolder folder;
    ScopedEnvironmentVariable home;
};

} // namespace face_testing
