// Helpers for comparing archive texts: the library-version token differs between Boost releases.
#pragma once

#include <regex>
#include <string>

namespace testsupport {

// The text with the archive's library-version token replaced by "V".
inline std::string maskArchiveVersion(std::string const& text)
{
    static const std::regex header("^22 serialization::archive [0-9]+");
    return std::regex_replace(text, header, "22 serialization::archive V", std::regex_constants::format_first_only);
}

// The same for every archive header of the text, those of archives nested as text fields included.
inline std::string maskArchiveVersions(std::string const& text)
{
    static const std::regex header("22 serialization::archive [0-9]+");
    return std::regex_replace(text, header, "22 serialization::archive V");
}

// Joins tokens with single blanks under the header and ends with a line feed, as text archives do.
inline std::string archiveText(std::string const& body)
{
    return "22 serialization::archive V " + body + "\n";
}

} // namespace testsupport
