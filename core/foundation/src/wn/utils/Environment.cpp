// Environment variables and process facts.
#include "wn/utils/Environment.h"

#include <cerrno>
#include <cstdlib>

#ifdef __APPLE__
#include <sys/sysctl.h>
#endif

namespace wn::utils {

bool readEnvVar(std::string const& name, std::string& value)
{
    // A variable that is set but empty returns true with an empty value; an unset one leaves value
    // unchanged.
    char const* found = std::getenv(name.c_str());
    if (found == nullptr) {
        return false;
    }
    value = found;
    return true;
}

bool isRunningMacosArm()
{
#ifdef __APPLE__
    int translated = 0;
    size_t size = sizeof translated;
    // The key reads 1 for a process translated by Rosetta. ENOENT means the key does not exist, so
    // the result is 0; any other failure becomes −1, which also yields false.
    if (sysctlbyname("sysctl.proc_translated", &translated, &size, nullptr, 0) == -1) {
        translated = errno == ENOENT ? 0 : -1;
    }
    return translated == 1;
#else
    return false;
#endif
}

} // namespace wn::utils
