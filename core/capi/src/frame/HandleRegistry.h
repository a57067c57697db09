// Every handle the library hands out, to a caller or into a callback, by address and type, until its
// deletion. Exports check their handle arguments here, so a null, deleted or wrong handle is refused
// without reading its memory. A new handle of the same type at a reused address cannot be told apart.
#pragma once

#include <cstddef>
#include <shared_mutex>
#include <unordered_map>

namespace wn::c::detail {

class HandleRegistry {
public:
    // Process-wide; never destroyed, so handles deleted while the process exits still find it.
    static HandleRegistry& instance();

    // `type` is the identity of the handle type: the address of its name.
    void add(void const* address, char const* type);
    bool contains(void const* address, char const* type) const;
    // Whether the address was registered with that type; it is not any more.
    bool remove(void const* address, char const* type);
    // Live handles of the type: what a failed call may have left behind.
    std::size_t count(char const* type) const;

private:
    mutable std::shared_mutex mutex;
    std::unordered_map<void const*, char const*> types;
};

} // namespace wn::c::detail
