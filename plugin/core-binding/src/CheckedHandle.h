// Handles the core hands out: the check after the call that made one, and the release at the end of
// its lifetime.
#pragma once

#include "corvane/wn/Errors.h"

namespace corvane::wn::detail {

// The check after a core call that hands out a handle: when it raises (the call failed, or an older
// unread failure surfaces now), a handle that did come back is released before the failure travels.
template <class Handle>
Handle* checkedHandle(Handle* handle, void (*release)(Handle*) noexcept)
{
    try {
        toCorvaneCException();
    } catch (...) {
        if (handle) {
            release(handle);
        }
        throw;
    }
    return handle;
}

// checkedHandle for a handle that must be there: a missing one is a null-reference error.
template <class Handle>
Handle* requiredHandle(Handle* handle, void (*release)(Handle*) noexcept)
{
    if (!checkedHandle(handle, release)) {
        throw utils::NullReferenceException();
    }
    return handle;
}

// The release of a handle at the end of its lifetime: the family's delete, then the check.
template <class Handle>
auto deletedAndChecked(void (*release)(Handle*) noexcept)
{
    return [release](Handle* handle) {
        release(handle);
        toCorvaneCException();
    };
}

} // namespace corvane::wn::detail
