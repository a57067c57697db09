// Numeric handles of live in-memory objects that per-instance data or the host's script engine must
// reach again (a pin drag across host commands, a tool's state, an update answer).
//
// One process-wide table under a mutex: creating and releasing a handle are explicit. Handles are
// 64-bit ids counted from 1, never reused, and stay below 2^53, so a script's double carries them
// exactly. Resolving an id that is not live, or that holds another type, gives null and follows no
// pointer: per-instance data is copied with its numbers (a duplicated effect), and a copy may ask
// about a handle the other copy has released. A handle means nothing in another process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>

namespace utils {

using ObjectHandle = std::int64_t;

namespace detail {
ObjectHandle createObjectHandle(const std::type_info& type, std::shared_ptr<void> object);
std::shared_ptr<void> resolveObjectHandle(ObjectHandle handle, const std::type_info& type);
} // namespace detail

// A new handle that keeps `object` alive until it is released.
template <class T>
ObjectHandle createObjectHandle(std::shared_ptr<T> object)
{
    return detail::createObjectHandle(typeid(T), std::shared_ptr<void>(std::move(object)));
}

// The object behind a live handle made for T; null for any other id.
template <class T>
std::shared_ptr<T> resolveObjectHandle(ObjectHandle handle)
{
    return std::static_pointer_cast<T>(detail::resolveObjectHandle(handle, typeid(T)));
}

// Ends a handle; the object lives on while other owners keep it. An id that is not live is ignored.
void releaseObjectHandle(ObjectHandle handle);

// How many handles are live (tests check that nothing is left over).
std::size_t liveObjectHandles();

} // namespace utils
