// Which sanitizer a test build runs under: g++ names them with macros, clang with __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define CORVANE_TEST_TSAN 1
#endif
#endif
