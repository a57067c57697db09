// External-object libraries of the script engine, loaded with dlopen and kept like script globals.
#include "hostsim/ScriptEngine.h"

#include <dlfcn.h>

#include <sstream>
#include <stdexcept>

namespace hostsim {
namespace {

std::string loaderError(const std::string& what)
{
    // dlerror may return null, so a fixed text stands in for the loader's message.
    const char* text = dlerror();
    return what + ": " + (text ? text : "unknown loader error");
}

// getline yields one piece per comma: "a,,b" gives "a", "", "b". An empty text gives no names, and
// a trailing comma adds no empty name.
std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        names.push_back(name);
    }
    return names;
}

} // namespace

// RTLD_NOW resolves every symbol at load, so unresolved ones fail here. A throwing constructor
// never reaches the destructor, so the library is closed by hand before throwing. The name list
// comes from the library and is given back through its own ESFreeMem.
ExternalObject::ExternalObject(const std::string& path) : library_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!library_) {
        throw std::runtime_error(loaderError("cannot load " + path));
    }
    auto initialize = reinterpret_cast<ESInitializeFunc>(dlsym(library_, "ESInitialize"));
    auto freeMem = reinterpret_cast<ESFreeMemFunc>(dlsym(library_, "ESFreeMem"));
    if (!initialize || !freeMem) {
        dlclose(library_);
        throw std::runtime_error("not an external-object library: " + path);
    }
    if (char* names = initialize(nullptr, 0)) {
        functions_ = splitAtCommas(names);
        freeMem(names);
    }
}

ExternalObject::~ExternalObject()
{
    // ESTerminate is optional; dlclose runs either way.
    if (auto terminate = reinterpret_cast<ESTerminateFunc>(dlsym(library_, "ESTerminate"))) {
        terminate();
    }
    dlclose(library_);
}

// A function must both appear in the list from ESInitialize and resolve in the library. The result
// record is discarded. Only the returned code is logged and returned.
std::int64_t ExternalObject::call(const std::string& function, std::vector<TaggedData> arguments)
{
    bool named = false;
    for (const std::string& name : functions_) {
        named = named || name == function;
    }
    auto callable = named ? reinterpret_cast<ESCallableFunc>(dlsym(library_, function.c_str())) : nullptr;
    if (!callable) {
        throw std::runtime_error("the external object has no function " + function);
    }
    TaggedData result{};
    const std::int64_t code = callable(arguments.data(), static_cast<std::int64_t>(arguments.size()), &result);
    calls_.push_back({function, code});
    return code;
}

ExternalObject& ScriptEngine::externalObject(const std::string& global, const std::string& path)
{
    // operator[] creates an empty slot. On failure it is erased, so a later call tries to load
    // again. A global that already holds an object returns it whatever path is given.
    std::unique_ptr<ExternalObject>& kept = externalObjects_[global];
    if (!kept) {
        try {
            kept = std::make_unique<ExternalObject>(path);
        } catch (...) {
            externalObjects_.erase(global);
            throw;
        }
        globals_[global] = "[object ExternalObject]";
    }
    return *kept;
}

ExternalObject* ScriptEngine::findExternalObject(const std::string& global) const
{
    const auto it = externalObjects_.find(global);
    return it == externalObjects_.end() ? nullptr : it->second.get();
}

} // namespace hostsim
