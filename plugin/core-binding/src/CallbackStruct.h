// The one way the binding builds a callback struct for the core: C heap memory laid out as the C
// struct, a type-tagged stable reference to the plug-in object in its first field, plain C functions
// after it. Both belong to a lifetime that frees the struct first and releases the reference after.
#pragma once

#include "corvane/wn/Errors.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace corvane::wn::detail {

// Builds the struct on `lifetime`: `fill` writes the function pointers once the reference to `object`
// is in place. Never null.
template <class Struct, class Object, class Fill>
Struct* allocateCallbackStruct(const utils::Lifetime& lifetime, const std::shared_ptr<Object>& object, Fill fill)
{
    auto create = [&lifetime, &object, &fill] {
        auto* made = static_cast<Struct*>(std::calloc(1, sizeof(Struct)));
        if (!made) {
            throw std::bad_alloc();
        }
        try {
            made->data = lifetime
                             .allocate([&object] { return utils::newStableReference<Object>(object); },
                                       [](void* reference) { utils::disposeStableReference(reference); })
                             .resource();
            fill(*made);
        } catch (...) {
            std::free(made);
            throw;
        }
        return made;
    };
    return lifetime.allocate(create, [](Struct* made) { std::free(made); }).resource();
}

// The object behind a callback's user data; a null pointer raises ImplCantBeNull.
template <class Object>
std::shared_ptr<Object> toImpl(void* data)
{
    if (!data) {
        throw ImplCantBeNull();
    }
    return utils::resolveStableReference<Object>(data);
}

} // namespace corvane::wn::detail
