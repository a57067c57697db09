// Sets one environment variable for the life of the object; its previous value (or its absence) comes
// back at the end.
#pragma once

#include <optional>
#include <string>

namespace face_testing {

class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, std::string const& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(ScopedEnvironmentVariable const&) = delete;
    ScopedEnvironmentVariable& operator=(ScopedEnvironmentVariable const&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

} // namespace face_testing
