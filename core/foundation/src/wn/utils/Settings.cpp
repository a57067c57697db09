// Named settings files under the user's configuration folder.
#include "wn/utils/Settings.h"

#include "INI/Parser.h"
#include "wn/utils/Paths.h"
#include "wn/utils/SharedFile.h"

#include <boost/filesystem/operations.hpp>

#include <sstream>

namespace wn::utils {

namespace {

boost::filesystem::path settingsFile(std::string const& name)
{
    // Errors while creating the folder are discarded; a missing folder only shows up when the file
    // itself is opened.
    const boost::filesystem::path folder = getCorvaneDir() / "settings";
    boost::system::error_code ignored;
    boost::filesystem::create_directories(folder, ignored);
    return folder / (name + ".ini");
}

boost::filesystem::perms modeOf(SettingsAccess access)
{
    return access == SettingsAccess::OWNER_ONLY ? SharedFile::OWNER_ONLY : SharedFile::EVERYONE;
}

} // namespace

// Writes one key=value line per entry in the map's iteration order, with no section header. Keys
// and values are written as they stand, without escaping.
std::string serializeIni(SettingsMap const& values)
{
    std::string text;
    for (auto const& [key, value] : values) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

// Returns the values of the parser's top-level section. Any std::exception while parsing gives
// nullopt, never a partial map.
std::optional<SettingsMap> deserializeIni(std::string const& text)
{
    try {
        std::istringstream input(text);
        INI::Parser parser(input);
        return parser.top().values;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

// Creating the file and its lock file with the access mode comes first, and the exclusive lock is
// held while the whole text is replaced. A failed open, a failed write and an exception all return
// false.
bool saveSettings(std::string const& name, SettingsMap const& values, SettingsAccess access)
{
    try {
        SharedFile file(settingsFile(name), modeOf(access));
        if (file.failed()) {
            return false;
        }
        SharedFile::ExclusiveLock lock(file);
        return lock.rewriteAll(serializeIni(values));
    } catch (std::exception const&) {
        return false;
    }
}

// Every failure, whether the file cannot be opened, cannot be read, does not parse or throws,
// yields an empty map, so callers cannot tell a missing file from a broken one.
SettingsMap loadSettings(std::string const& name, SettingsAccess access)
{
    try {
        SharedFile file(settingsFile(name), modeOf(access));
        if (file.failed()) {
            return {};
        }
        std::string text;
        {
            SharedFile::SharableLock lock(file);
            if (!lock.readAll(text)) {
                return {};
            }
        }
        return deserializeIni(text).value_or(SettingsMap{});
    } catch (std::exception const&) {
        return {};
    }
}

} // namespace wn::utils
