// Opaque pointer-sized handles that keep a plug-in object alive across a C boundary (host handles,
// refcons, user data of callback structs) until they are disposed. Each handle remembers the type it
// was made for, so resolving it as another type fails instead of reading a stranger's memory.
#pragma once

#include "utils/Exceptions.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace utils {

namespace detail {
struct StableBox {
    const std::type_info* type;
    std::shared_ptr<void> object;
};
} // namespace detail

// Makes a handle that keeps `object` alive; a null object gives a null handle.
template <class T>
void* newStableReference(std::shared_ptr<T> object)
{
    if (!object) {
        return nullptr;
    }
    return new detail::StableBox{&typeid(T), std::shared_ptr<void>(std::move(object))};
}

// The object behind a handle made for T; null for a null handle. A handle made for another type
// fails with an illegal-state error.
template <class T>
std::shared_ptr<T> resolveStableReference(const void* reference)
{
    if (!reference) {
        return nullptr;
    }
    const auto* box = static_cast<const detail::StableBox*>(reference);
    if (*box->type != typeid(T)) {
        throw IllegalStateException(std::string("Stable reference holds ") + box->type->name() + ", not " +
                                    typeid(T).name() + ".");
    }
    return std::static_pointer_cast<T>(box->object);
}

// Ends a handle (null is ignored); the object lives on while other owners keep it.
inline void disposeStableReference(void* reference)
{
    delete static_cast<detail::StableBox*>(reference);
}

} // namespace utils
