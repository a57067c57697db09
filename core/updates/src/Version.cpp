// The library's own version, the build time and the text forms of versions.
#include "wn/Version.h"

#include <istream>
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

bool readVersion(std::istream& stream, Version& version)
{
    // Formatted input leaves a field untouched at the end of the text, stores 0 where no number
    // stands and the nearest limit on overflow; every failure ends the reading.
    char separator = 0;
    return static_cast<bool>(stream >> version.major && stream >> separator && stream >> version.minor &&
                             stream >> separator && stream >> version.patch);
}

Version versionFromString(const std::string& text)
{
    Version result;
    std::istringstream in(text);
    static_cast<void>(readVersion(in, result));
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
