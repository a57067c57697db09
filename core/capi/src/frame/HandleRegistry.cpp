// The registry of live handles: a map under a reader-writer lock.
#include "frame/HandleRegistry.h"

#include <algorithm>
#include <mutex>

namespace wn::c::detail {

HandleRegistry& HandleRegistry::instance()
{
    // A function-local static, so it is created once, safely across threads, on the first call.
    static HandleRegistry* const registry = new HandleRegistry;
    return *registry;
}

void HandleRegistry::add(void const* address, char const* type)
{
    std::unique_lock lock(mutex);
    // An existing entry at the same address is overwritten, so a reused address takes the new
    // type.
    types[address] = type;
}

bool HandleRegistry::contains(void const* address, char const* type) const
{
    std::shared_lock lock(mutex);
    const auto found = types.find(address);
    // This compares name addresses, not texts, so two separate arrays holding the same text count
    // as different types.
    return found != types.end() && found->second == type;
}

bool HandleRegistry::remove(void const* address, char const* type)
{
    std::unique_lock lock(mutex);
    const auto found = types.find(address);
    // An entry of another type stays registered, and the answer is false.
    if (found == types.end() || found->second != type)
        return false;
    types.erase(found);
    return true;
}

std::size_t HandleRegistry::count(char const* type) const
{
    std::shared_lock lock(mutex);
    // Walks every live handle of every type, so the cost grows with the total number of live
    // handles.
    return static_cast<std::size_t>(
        std::count_if(types.begin(), types.end(), [type](auto const& entry) { return entry.second == type; }));
}

} // namespace wn::c::detail
