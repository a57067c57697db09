// Named per-user settings: key=value files under the configuration folder's "settings" folder,
// read under the shared lock and written under the exclusive lock of their ".lock" companion.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace wn::utils {

using SettingsMap = std::map<std::string, std::string>;

// "key=value\n" per entry in key order; nothing is escaped.
std::string serializeIni(SettingsMap const& values);
// The root keys of the text; none on a syntax error.
std::optional<SettingsMap> deserializeIni(std::string const& text);

// Who may read and write a settings file. Files that hold an address or a secret are the owner's
// alone; an existing file is given the access on every save and load.
enum class SettingsAccess { EVERYONE, OWNER_ONLY };

// False when the settings cannot be written. Never throws.
bool saveSettings(std::string const& name, SettingsMap const& values, SettingsAccess access = SettingsAccess::EVERYONE);
// Empty when the settings are missing, unreadable or malformed. Never throws.
SettingsMap loadSettings(std::string const& name, SettingsAccess access = SettingsAccess::EVERYONE);

} // namespace wn::utils
