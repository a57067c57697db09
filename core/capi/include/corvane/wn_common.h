/* Shared by every family header of the core library's C interface: the export and linkage macros and
   the scalar types. A host includes corvane/wn.h, never this file alone. */
#ifndef CORVANE_WN_COMMON_H
#define CORVANE_WN_COMMON_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define WN_API __attribute__((visibility("default")))
#else
#define WN_API
#endif

/* No exception leaves the library: in C++ every function is declared noexcept. */
#ifdef __cplusplus
#define WN_NOEXCEPT noexcept
#define WN_EXTERN_C_BEGIN extern "C" {
#define WN_EXTERN_C_END }
#else
#define WN_NOEXCEPT
#define WN_EXTERN_C_BEGIN
#define WN_EXTERN_C_END
#endif

/* Enums that host callbacks answer: C++ reads them as plain ints, so an answer outside the named
   values (read as the documented default) is a valid value there too. */
#ifdef __cplusplus
#define WN_ENUM_INT : int
#else
#define WN_ENUM_INT
#endif

/* Results: 1 true, 0 false, -1 failure (read wn_getLastError). Arguments: any non-zero value is true. */
typedef int wn_bool;
typedef int32_t wn_frame_t;
/* A 64-bit content key (geometry, image and cache keys). */
typedef uint64_t wn_hash_t;

#endif
