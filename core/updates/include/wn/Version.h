// The version value of the library, of plug-ins and of hosts, and its text forms.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace wn {

struct Version {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;

    // The default version (-1.-1.-1) stands for "no version".
    constexpr Version() = default;
    constexpr Version(int32_t major, int32_t minor, int32_t patch) : major(major), minor(minor), patch(patch) {}
};

bool operator==(const Version& a, const Version& b);

// "major.minor.patch", each a signed decimal.
std::string toString(const Version& version);
std::ostream& operator<<(std::ostream& stream, const Version& version);

// Reads "<int><any char><int><any char><int>" from the stream as formatted input does; false at
// the first part that fails. Fields before it are stored, a field holding no number reads as 0 and
// the fields after it are left as they were.
bool readVersion(std::istream& stream, Version& version);

// readVersion of the text into a default version; never fails. Fields that could not be read keep
// -1 (a field holding no number reads as 0 and ends the reading).
Version versionFromString(const std::string& text);

// The library's own version.
Version version();
std::string versionString();
// When the library was built, as "Nov 17 2023, 16:25:03"; owned by the library.
const char* buildTimestampStringCStr();

} // namespace wn
