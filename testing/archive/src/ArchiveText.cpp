// The masks are compiled here once: <regex> costs every source that includes it seconds to compile.
#include "archive_testing/ArchiveText.h"

#include <regex>

namespace testsupport {

std::string maskArchiveVersion(std::string const& text)
{
    static const std::regex header("^22 serialization::archive [0-9]+");
    return std::regex_replace(text, header, "22 serialization::archive V", std::regex_constants::format_first_only);
}

std::string maskArchiveVersions(std::string const& text)
{
    static const std::regex header("22 serialization::archive [0-9]+");
    return std::regex_replace(text, header, "22 serialization::archive V");
}

} // namespace testsupport
