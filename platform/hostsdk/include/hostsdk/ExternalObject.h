/* The script engine's external-object protocol: the record of one script value as a library's
   functions receive their arguments, and the entry points such a library presents. */
#ifndef HOSTSDK_EXTERNALOBJECT_H
#define HOSTSDK_EXTERNALOBJECT_H

#include "hostsdk/Basic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of a script value (the two that numbers arrive as). The names are ours. */
enum { kTaggedDataDouble = 3, kTaggedDataInteger = 123 };

/* One script value: 8 bytes of data, then its type code. */
typedef struct TaggedData {
    union {
        double fltval;
        int64_t intval;
    } data;
    int32_t type;
} TaggedData;

HOSTSDK_ASSERT(sizeof(((TaggedData*)0)->data) == 8, "a script value holds 8 data bytes");
HOSTSDK_ASSERT(offsetof(TaggedData, type) == 8, "the type code follows the data");

/* The entry points of an external-object library. ESInitialize names the callable functions, joined
   with ","; the text goes back to ESFreeMem. A callable function gets the argument records, their
   count and a result record, and answers a result code. */
typedef char* (*ESInitializeFunc)(TaggedData* argv, int64_t argc);
typedef int64_t (*ESGetVersionFunc)(void);
typedef void (*ESFreeMemFunc)(void* text);
typedef void (*ESTerminateFunc)(void);
typedef int64_t (*ESCallableFunc)(TaggedData* argv, int64_t argc, TaggedData* result);

#ifdef __cplusplus
}
#endif

#endif
