// Storing and reading the skip and remind-later choices.
#include "wn/detail/SkipPause.h"
#include "wn/detail/UpdatesCheckerImpl.h"

#include <algorithm>
#include <sstream>

namespace wn::detail {
namespace {

// 86400000000 microseconds, that is 86400 seconds, counted from the moment a pause is requested.
constexpr std::int64_t PAUSE_MICROSECONDS = 86400000000;

// Compares major, then minor, then patch, so 2.0.0 is greater than 1.9.9; equal versions are not
// greater.
bool isGreater(const Version& a, const Version& b)
{
    return std::tie(a.major, a.minor, a.patch) > std::tie(b.major, b.minor, b.patch);
}

std::int64_t microsecondsSinceEpoch(TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// A missing key gives an empty list; a stored text that reads badly gives whatever
// deserializeContainer makes of it.
template <class Entry>
std::vector<Entry> loadList(const std::string& key, const utils::SettingsMap& settings)
{
    std::vector<Entry> entries;
    const auto found = settings.find(key);
    if (found != settings.end()) {
        std::istringstream stream(found->second);
        utils::deserializeContainer(stream, entries);
    }
    return entries;
}

template <class Entry>
std::string listText(const std::vector<Entry>& entries)
{
    std::ostringstream stream;
    utils::serializeContainer(stream, entries);
    return stream.str();
}

} // namespace

// For example Blender at 3.6.2 gives "Blender-3.6.2-skipped-update-versions", so each platform and
// host version keeps its own lists inside the plug-in's one settings map.
std::string skipPauseSettingKey(UpdatesChecker::Platform platform, const Version& platformVersion, bool skipped)
{
    return toString(platform) + "-" + toString(platformVersion) + "-" + (skipped ? "skipped" : "paused") +
        "-update-versions";
}

std::vector<Version> loadSkippedVersions(UpdatesChecker::Platform platform, const Version& platformVersion,
                                         const utils::SettingsMap& settings)
{
    return loadList<Version>(skipPauseSettingKey(platform, platformVersion, true), settings);
}

std::vector<utils::VersionAndTime> loadPausedVersions(UpdatesChecker::Platform platform, const Version& platformVersion,
                                                      const utils::SettingsMap& settings)
{
    return loadList<utils::VersionAndTime>(skipPauseSettingKey(platform, platformVersion, false), settings);
}

// Rejects an empty name, "." and "..", and any name holding a slash, a backslash or a NUL; the
// three-character set is built with its length so that the NUL is part of it.
bool isValidSettingsName(const std::string& name)
{
    // The update service's own settings are the owner's alone: a plug-in's choices, open to everyone,
    // must not be written over them.
    return !name.empty() && name != "." && name != ".." && name != UPDATER_SETTINGS_NAME &&
        name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool processSkipRequest(const std::string& settingsName, UpdatesChecker::Platform platform,
                        const Version& platformVersion, const Version& version, const Version& currentVersion)
{
    if (!isValidSettingsName(settingsName))
        return false;
    utils::SettingsMap settings = utils::loadSettings(settingsName);
    std::vector<Version> skipped = loadSkippedVersions(platform, platformVersion, settings);
    // A version already skipped is left as stored and nothing is saved.
    if (std::find(skipped.begin(), skipped.end(), version) != skipped.end())
        return true;
    // Versions the plug-in has caught up with need no longer be remembered.
    std::erase_if(skipped, [&](const Version& entry) { return !isGreater(entry, currentVersion); });
    // The new version is added after the pruning, so it is stored even when it is not greater than
    // the current one; with current 2.0.0, stored [1.4.0, 2.1.0] and a skip of 2.2.0, the saved
    // text is "2 2.1.0 2.2.0".
    skipped.push_back(version);
    settings[skipPauseSettingKey(platform, platformVersion, true)] = listText(skipped);
    return utils::saveSettings(settingsName, settings);
}

bool processPauseRequest(const std::string& settingsName, UpdatesChecker::Platform platform,
                         const Version& platformVersion, const Version& version, const Version& currentVersion,
                         TimePoint now)
{
    if (!isValidSettingsName(settingsName))
        return false;
    utils::SettingsMap settings = utils::loadSettings(settingsName);
    std::vector<utils::VersionAndTime> paused = loadPausedVersions(platform, platformVersion, settings);
    const std::int64_t nowMicroseconds = microsecondsSinceEpoch(now);
    // The end of the pause is kept in whole seconds, truncated: a request at 1700000000.5 s ends
    // at 1700086400.
    const std::int64_t pauseEnd = (nowMicroseconds + PAUSE_MICROSECONDS) / 1000000;
    const auto existing = std::find_if(paused.begin(), paused.end(),
                                       [&](const utils::VersionAndTime& entry) { return entry.first == version; });
    // Pausing a version again moves its end forward instead of adding a second entry.
    if (existing != paused.end())
        existing->second = pauseEnd;
    else
        paused.emplace_back(version, pauseEnd);
    const std::int64_t nowSeconds = nowMicroseconds / 1000000;
    // Pruning runs after the insert, so a pause of a version not greater than the current one is
    // dropped at once; expired pauses of other versions are removed by the same write.
    std::erase_if(paused, [&](const utils::VersionAndTime& entry) {
        return !isGreater(entry.first, currentVersion) || entry.second < nowSeconds;
    });
    settings[skipPauseSettingKey(platform, platformVersion, false)] = listText(paused);
    return utils::saveSettings(settingsName, settings);
}

bool shouldIgnoreUpdate(const std::string& settingsName, const Version& version, UpdatesChecker::Platform platform,
                        const Version& platformVersion, TimePoint now)
{
    if (!isValidSettingsName(settingsName))
        return false;
    const utils::SettingsMap settings = utils::loadSettings(settingsName);
    const std::vector<Version> skipped = loadSkippedVersions(platform, platformVersion, settings);
    if (std::find(skipped.begin(), skipped.end(), version) != skipped.end())
        return true;
    const std::vector<utils::VersionAndTime> paused = loadPausedVersions(platform, platformVersion, settings);
    const auto entry =
        std::find_if(paused.begin(), paused.end(), [&](const utils::VersionAndTime& e) { return e.first == version; });
    // A pause holds while the current second is below its end, so from the end second on the
    // update is shown again; an invalid settings name ignores nothing.
    return entry != paused.end() && microsecondsSinceEpoch(now) / 1000000 < entry->second;
}

} // namespace wn::detail
