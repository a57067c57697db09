// Helpers for comparing archive texts: the library-version token differs between Boost releases.
#pragma once

#include <string>

namespace testsupport {

// The text with the archive's library-version token replaced by "V".
std::string maskArchiveVersion(std::string const& text);

// The same for every archive header of the text, those of archives nested as text fields included.
std::string maskArchiveVersions(std::string const& text);

// Joins tokens with single blanks under the header and ends with a line feed, as text archives do.
inline std::string archiveText(std::string const& body)
{
    return "22 serialization::archive V " + body + "\n";
}

} // namespace testsupport
