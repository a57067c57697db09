// Opaque pointer-sized handles that keep a plug-in object alive across a C boundary (host handles,
// refcons, user data of callback structs) until they are disposed.
//
// A handle is a key into a process-wide registry of the handles issued, never an address: bytes that
// merely look like a handle (flat data of a project, a damaged file, a handle already disposed) are
// recognised as foreign and never read as an object. Each handle remembers the type it was made for,
// so resolving it as another type fails instead of reading a stranger's object. Keys are a count
// scrambled from a random start: never issued twice in a process, never small. Thread-safe.
#pragma once

#include "utils/Exceptions.h"

#include <memory>
#include <typeinfo>

namespace utils {

namespace detail {
void* issueStableReference(const std::type_info& type, std::shared_ptr<void> object);
// The object behind an issued, live handle made for `type`. Null for a null handle; a handle that was
// never issued or is disposed fails with an illegal-state error, one made for another type too.
std::shared_ptr<void> stableObject(const void* reference, const std::type_info& type);
// The same, or null for any handle that is not a live one made for `type`.
std::shared_ptr<void> findStableObject(const void* reference, const std::type_info& type);
} // namespace detail

// Makes a handle that keeps `object` alive; a null object gives a null handle.
template <class T>
void* newStableReference(std::shared_ptr<T> object)
{
    if (!object) {
        return nullptr;
    }
    return detail::issueStableReference(typeid(T), std::shared_ptr<void>(std::move(object)));
}

// The object behind a handle made for T; null for a null handle. A handle that is not live (never
// issued, or disposed) or that was made for another type fails with an illegal-state error.
template <class T>
std::shared_ptr<T> resolveStableReference(const void* reference)
{
    return std::static_pointer_cast<T>(detail::stableObject(reference, typeid(T)));
}

// The object behind a live handle made for T, or null for anything else (null, never issued,
// disposed, made for another type): any bytes may be asked about.
template <class T>
std::shared_ptr<T> findStableReference(const void* reference)
{
    return std::static_pointer_cast<T>(detail::findStableObject(reference, typeid(T)));
}

// Ends a handle; the object lives on while other owners keep it. A null handle, one never issued and
// one already disposed are ignored: foreign bytes are never freed.
void disposeStableReference(void* reference);

} // namespace utils
