// The dlopen flag that keeps a library mapped after dlclose under the sanitizers, so that leak and race
// reports found at exit can still name its frames (they print "unknown module" otherwise). Zero in
// other builds, where a closed library unloads as usual.
#pragma once

#include <dlfcn.h>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = RTLD_NODELETE;
#else
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = 0;
#endif
#else
inline constexpr int KEEP_RESIDENT_UNDER_SANITIZERS = 0;
#endif

} // namespace testsupport
