// Text results.
#include "frame/Frame.h"
#include "values/ValueHandles.h"

using namespace wn::c::detail;

extern "C" {

WN_API const char* wn_string_c_str(const wn_string* string) noexcept
{
    // The pointer points into the handle's own text, so it is valid only until wn_string_delete
    // frees that handle.
    return guarded<const char*>([&] { return handle(string).text.c_str(); });
}

WN_API void wn_string_delete(wn_string* string) noexcept
{
    guarded<void>([&] { deleteHandle(string); });
}

} // extern "C"
