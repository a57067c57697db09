// Objects handed to the host or a library for the rest of the process (hook refcons, callback user
// data): nothing frees them, and the leak checker is told so.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace framework {

inline void keepForTheProcess(const void* object)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
}

} // namespace framework
