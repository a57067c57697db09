// The leak check of a sanitizer build, run at the end of main instead of at exit. At exit, the worker
// threads of libraries not built with the sanitizers (TBB's, under OpenCV's parallel loops) end while
// LeakSanitizer stops the world, and its tracer can crash on a thread that is going away; at the end of
// main they are idle. What the statics hold is reachable at either point, so the earlier check hides
// nothing. Does nothing in other builds.
#pragma once

#include "testsupport/Sanitizers.h"

#ifdef CORVANE_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

inline void checkLeaksBeforeExit()
{
#ifdef CORVANE_TEST_ASAN
    __lsan_do_leak_check();
#endif
}

} // namespace testsupport
