/* Basic scalar types, times, error codes and the suite broker of the host interface. */
#ifndef HOSTSDK_BASIC_H
#define HOSTSDK_BASIC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HOSTSDK_ASSERT(cond, msg) static_assert(cond, msg)
#define HOSTSDK_ALIGNOF(type) alignof(type)
extern "C" {
#else
#define HOSTSDK_ASSERT(cond, msg) _Static_assert(cond, msg)
#define HOSTSDK_ALIGNOF(type) _Alignof(type)
#endif

#define HOSTSDK_CAT2(a, b) a##b
#define HOSTSDK_CAT(a, b) HOSTSDK_CAT2(a, b)
/* Room for suite functions and record fields the plug-in never uses: they only keep the ones it does
   use at their places. One run of `n` members of `type` per line. */
#define HOSTSDK_RESERVED(type, n) type HOSTSDK_CAT(reserved_, __LINE__)[n];
/* Asserts that function `slot` of `suite` is entry number `n` of its table. */
#define HOSTSDK_ASSERT_SLOT(suite, slot, n)                                                                            \
    HOSTSDK_ASSERT(offsetof(suite, slot) == (n) * sizeof(void*), #suite "." #slot " must be function " #n)

typedef int8_t A_char;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef int32_t A_Err;
typedef uint16_t A_UTF16Char;
typedef uint64_t A_HandleSize;

/* A point in time: value / scale seconds. */
typedef struct A_Time {
    A_long value;
    A_u_long scale;
} A_Time;
HOSTSDK_ASSERT(sizeof(A_Time) == 8, "A_Time is 8 bytes");
HOSTSDK_ASSERT(offsetof(A_Time, scale) == 4, "A_Time.scale follows value");

typedef struct A_Ratio {
    A_long num;
    A_u_long den;
} A_Ratio;

typedef struct A_FloatPoint {
    A_FpLong x, y;
} A_FloatPoint;

/* Four-character codes read as big-endian 32-bit integers. */
#define HOSTSDK_FOURCC(a, b, c, d)                                                                                     \
    ((A_long)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) |        \
              (uint32_t)(uint8_t)(d)))

/* General-plug-in error codes (the values of the host's A_Err table). */
enum { A_Err_NONE = 0, A_Err_GENERIC = 1, A_Err_PARAMETER = 3, A_Err_ALLOC = 4, A_Err_MISSING_SUITE = 13 };

/* Suite-broker error codes. */
typedef int32_t SPErr;
enum {
    kSPNoError = 0,
    kSPUnimplementedError = HOSTSDK_FOURCC('!', 'I', 'M', 'P'),
    kSPOutOfMemoryError = -148,
    kSPBadParameterError = HOSTSDK_FOURCC('P', 'a', 'r', 'm'),
    kSPSuiteNotFoundError = HOSTSDK_FOURCC('S', '!', 'F', 'd'),
    kSPSuiteAlreadyReleasedError = HOSTSDK_FOURCC('S', 'R', 'e', 'l')
};

/* The basic suite handed to every plug-in call: the broker of all other suites. */
typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, A_long version);
    HOSTSDK_RESERVED(void*, 5)
} SPBasicSuite;
HOSTSDK_ASSERT_SLOT(SPBasicSuite, AcquireSuite, 0);
HOSTSDK_ASSERT_SLOT(SPBasicSuite, ReleaseSuite, 1);

#ifdef __cplusplus
}
#endif

#endif
