// A plug-in library loaded with dlopen, and its entry points looked up by name.
#pragma once

#include "hostsdk/HostSDK.h"

#include <string>

namespace hostsim {

class Plugin {
public:
    // Loads the library now (all symbols bound); throws std::runtime_error with dlerror's text.
    static Plugin load(const std::string& path);
    Plugin(Plugin&& other) noexcept;
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    Plugin& operator=(Plugin&&) = delete;

    // The general entry point "AEGPMainWN" (throws when missing).
    AEGP_PluginInitFuncPtr generalEntry() const;
    // An effect entry point by its exported name (throws when missing).
    PF_EffectMainFunc effectEntry(const std::string& name) const;
    void* symbol(const std::string& name) const;

private:
    explicit Plugin(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace hostsim
