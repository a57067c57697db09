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

// False when the settings cannot be written. Never throws.
bool saveSettings(std::string const& name, SettingsMap const& values);
// Empty when the settings are missing, unreadable or malformed. Never throws.
SettingsMap loadSettings(std::string const& name);

} // namespace wn::utils
