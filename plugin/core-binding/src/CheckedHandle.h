// The check after a core call that hands out a handle: when it raises (the call failed, or an older
// unread failure surfaces now), a handle that did come back is released before the failure travels.
#pragma once

#include "corvane/wn/Errors.h"

namespace corvane::wn::detail {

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

} // namespace corvane::wn::detail
