// A mutex for hosts.
#include "frame/Frame.h"
#include "values/ValueHandles.h"

using namespace wn::c::detail;

extern "C" {

WN_API wn_mutex* wn_mutex_new(void) noexcept
{
    return guarded<wn_mutex*>([] { return newHandle<wn_mutex>(); });
}

// A failure of the system lock (std::system_error) returns without holding the mutex.
WN_API void wn_mutex_lock(wn_mutex* mutex) noexcept
{
    guarded<void>([&] { handle(mutex).mutex.lock(); });
}

WN_API void wn_mutex_unlock(wn_mutex* mutex) noexcept
{
    guarded<void>([&] { handle(mutex).mutex.unlock(); });
}

WN_API void wn_mutex_delete(wn_mutex* mutex) noexcept
{
    guarded<void>([&] { deleteHandle(mutex); });
}

} // extern "C"
