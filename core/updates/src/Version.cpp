// The library's own version, the build time and the text forms of versions.
#include "wn/Version.h"

#include <ostream>
#include <sstream>

namespace wn {
namespace {

constexpr Version LIBRARY_VERSION{2023, 3, 0};
// __DATE__ already pads a day below 10 with a blank ("Nov  7 2023").
constexpr const char BUILD_TIMESTAMP[] = __DATE__ ", " __TIME__;

} // namespace

bool operator==(const Version& a, const Version& b)
{
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
}

std::string toString(const Version& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::ostream& operator<<(std::ostream& stream, const Version& version)
{
    return stream << toString(version);
}

Version versionFromString(const std::string& text)
{
    // Formatted input leaves a field untouched at the end of the text, stores 0 where no number
    // stands and the nearest limit on overflow; every failure ends the reading.
    Version result;
    std::istringstream in(text);
    char separator = 0;
    static_cast<void>(in >> result.major && in >> separator && in >> result.minor && in >> separator &&
                      in >> result.patch);
    return result;
}

Version version()
{
    return LIBRARY_VERSION;
}

std::string versionString()
{
    return toString(version());
}

const char* buildTimestampStringCStr()
{
    return BUILD_TIMESTAMP;
}

} // namespace wn
