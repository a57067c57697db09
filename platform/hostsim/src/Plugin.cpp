// Loading a plug-in library. It stays loaded until the object goes away; the process never loads
// the same library twice, so a "new run" of the host is a child process of its own.
#include "hostsim/Plugin.h"

#include "testsupport/ResidentLibraries.h"

#include <dlfcn.h>

#include <stdexcept>

namespace hostsim {

Plugin Plugin::load(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | testsupport::KEEP_RESIDENT_UNDER_SANITIZERS);
    if (!handle) {
        const char* error = dlerror();
        throw std::runtime_error("can't load plug-in " + path + ": " + (error ? error : "unknown error"));
    }
    return Plugin(handle);
}

Plugin::Plugin(Plugin&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = nullptr;
}

Plugin::~Plugin()
{
    if (handle_)
        dlclose(handle_);
}

void* Plugin::symbol(const std::string& name) const
{
    void* found = dlsym(handle_, name.c_str());
    if (!found)
        throw std::runtime_error("plug-in has no entry point " + name);
    return found;
}

AEGP_PluginInitFuncPtr Plugin::generalEntry() const
{
    return reinterpret_cast<AEGP_PluginInitFuncPtr>(symbol("AEGPMainWN"));
}

PF_EffectMainFunc Plugin::effectEntry(const std::string& name) const
{
    return reinterpret_cast<PF_EffectMainFunc>(symbol(name));
}

} // namespace hostsim
