// A temporary home folder.
#include "face_testing/ScopedHome.h"

#include <cstdlib>

namespace face_testing {

ScopedHome::ScopedHome()
{
    if (char const* home = std::getenv("HOME")) {
        previous = home;
    }
    setenv("HOME", folder.path().c_str(), 1);
}

ScopedHome::~ScopedHome()
{
    if (previous) {
        setenv("HOME", previous->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

std::filesystem::path ScopedHome::cachesFolder() const
{
    return folder.path() / ".config" / ".corvane" / "cache";
}

} // namespace face_testing
