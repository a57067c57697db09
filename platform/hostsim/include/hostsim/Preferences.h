// The host's machine-specific application preferences, by section and key.
#pragma once

#include "hostsdk/Basic.h"

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace hostsim {

// Entries are keyed by the pair of section and key, so one key name under two sections makes two
// separate entries.
class Preferences {
public:
    using Value = std::variant<A_long, std::string, double>;
    void set(const std::string& section, const std::string& key, Value value)
    {
        // Setting an existing entry replaces its value, even with a value of another kind.
        values_[{section, key}] = std::move(value);
    }
    // Erasing an entry that is not there does nothing.
    void erase(const std::string& section, const std::string& key) { values_.erase({section, key}); }
    const Value* find(const std::string& section, const std::string& key) const
    {
        auto it = values_.find({section, key});
        // Null when absent; otherwise the pointer stays valid until that entry is erased, since
        // std::map keeps its nodes in place when others are added.
        return it == values_.end() ? nullptr : &it->second;
    }
    // The disk cache entries the plug-in reads.
    void setDiskCache(bool enabled, const std::string& folder)
    {
        set("Disk Cache Controls", "Enabled 2", A_long(enabled ? 1 : 0));
        set("Disk Cache Controls", "Folder 7", folder);
    }

private:
    std::map<std::pair<std::string, std::string>, Value> values_;
};

} // namespace hostsim
