// Version numbers come from the project definition; the build time from the compiler.
#include "buildinfo/BuildInfo.h"

namespace buildinfo {
namespace {

std::string compiledAt()
{
    // __DATE__ pads a one-digit day with a blank ("Nov  7 2023"); the text keeps one blank.
    std::string date = __DATE__;
    if (date.size() > 4 && date[4] == ' ') {
        date.erase(4, 1);
    }
    return date + ", " + __TIME__;
}

} // namespace

const PluginVersion& PluginVersion::release()
{
    static const PluginVersion version{CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_PATCH, "RELEASE"};
    return version;
}

const PluginVersion& PluginVersion::development()
{
    static const PluginVersion version{CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_PATCH,
                                       "DEVELOPMENT"};
    return version;
}

std::string_view buildTime()
{
    static const std::string text = compiledAt();
    return text;
}

} // namespace buildinfo
