// A temporary home folder.
#include "face_testing/ScopedHome.h"

namespace face_testing {

ScopedHome::ScopedHome() : home("HOME", folder.path().string()) {}

std::filesystem::path ScopedHome::cachesFolder() const
{
    return folder.path() / ".config" / ".corvane" / "cache";
}

} // namespace face_testing
