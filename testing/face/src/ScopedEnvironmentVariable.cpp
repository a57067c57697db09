// One environment variable set for a while.
#include "face_testing/ScopedEnvironmentVariable.h"

#include <utility>

namespace face_testing {

// Saves the current value only if the variable is set, so an unset variable and an empty one are
// told apart, then overwrites it.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::string const& value) : name(std::move(name))
{
    // The value is copied because setenv may invalidate the pointer getenv returned.
    if (char const* current = std::getenv(this->name.c_str())) {
        previous = current;
    }
    setenv(this->name.c_str(), value.c_str(), 1);
}

// Restores the saved value, or removes the variable if it was unset before.
ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous) {
        setenv(name.c_str(), previous->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace face_testing
