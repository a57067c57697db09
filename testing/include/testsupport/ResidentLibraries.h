// The dlopen flag that keeps a library mapped after dlclose under the sanitizers, so that leak and race
// reports found at exit can still name its frames (they print "unknown module" otherwise). Zero in
// other builds, where a closed library unloads as usual.
#pragma once

#include "testsupport/Sanitizers.h"

#include <dlfcn.h>

namespace testsupport {

#if defined(CORVANE_TEST_ASAN) || defined(CORVANE_TEST_TSAN)
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = RTLD_NODELETE;
#else
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = 0;
#endif

} // namespace testsupport
