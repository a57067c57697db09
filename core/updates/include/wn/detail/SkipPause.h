// The user's choices to skip an offered version or to be reminded 24 hours later, stored per host
// application and host version in the plug-in's settings file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "wn/UpdatesChecker.h"
#include "wn/utils/SerializeContainer.h"
#include "wn/utils/Settings.h"

namespace wn::detail {

using TimePoint = std::chrono::system_clock::time_point;

// "AfterEffects-23.5.0-skipped-update-versions" or "...-paused-update-versions".
std::string skipPauseSettingKey(UpdatesChecker::Platform platform, const Version& platformVersion, bool skipped);
std::vector<Version> loadSkippedVersions(UpdatesChecker::Platform platform, const Version& platformVersion,
                                         const utils::SettingsMap& settings);
std::vector<utils::VersionAndTime> loadPausedVersions(UpdatesChecker::Platform platform, const Version& platformVersion,
                                                      const utils::SettingsMap& settings);

// A plug-in name names its settings file, so it must be one plain file name, and not the update
// service's own settings.
bool isValidSettingsName(const std::string& name);

// True when the choice is stored (or already was); false when it could not be written or the name
// cannot name a settings file.
bool processSkipRequest(const std::string& settingsName, UpdatesChecker::Platform platform,
                        const Version& platformVersion, const Version& version, const Version& currentVersion);
bool processPauseRequest(const std::string& settingsName, UpdatesChecker::Platform platform,
                         const Version& platformVersion, const Version& version, const Version& currentVersion,
                         TimePoint now = std::chrono::system_clock::now());
// True when the offered version is skipped, or paused until a second not yet reached. Never writes.
bool shouldIgnoreUpdate(const std::string& settingsName, const Version& version, UpdatesChecker::Platform platform,
                        const Version& platformVersion, TimePoint now = std::chrono::system_clock::now());

} // namespace wn::detail
